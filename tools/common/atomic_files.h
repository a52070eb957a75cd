#pragma once
// Writing a set of text files so that each final name holds either its old content or its whole
// new content, and so that a failure replaces none of them.
#include <string>
#include <vector>

namespace tools {

struct FileText {
  std::string path;
  std::string text;
};

// Writes every text to a temporary file beside its target (a short name in the same folder, so a
// valid target name never yields a name too long to create), flushes it to the disk and only then
// renames all of them into place, in order. Whatever can fail for an ordinary reason (a folder
// that does not exist or cannot be written, a full disk, a target that is a folder) fails before
// the first rename: it logs "Can't write: {} ({})" with the path and the reason, removes the
// temporaries and returns false, and no target has been replaced.
bool write_files_atomically(const std::vector<FileText>& files);

}  // namespace tools
