// The C interface of databases.
#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore.h"
#include "database/database.h"
#include "database/message_text.h"
#include "log/log.h"

struct BNSaveSettings : bncore::Object {};

using namespace bncore;

extern "C" {

BNSaveSettings* BNCreateSaveSettings(void) { return BN_GUARD(make<BNSaveSettings>().leak(), nullptr); }

BNSaveSettings* BNNewSaveSettingsReference(BNSaveSettings* settings) {
  if (settings) settings->add_ref();
  return settings;
}

void BNFreeSaveSettings(BNSaveSettings* settings) {
  if (settings) settings->release();
}

bool BNCreateDatabase(BNBinaryView* view, const char* path, BNSaveSettings*) {
  if (!view) return false;
  return BN_GUARD((
      [&] {
        const std::string p = from_c(path);
        std::string error;
        if (p.empty()) {
          write_log(ErrorLog, "Can't save a database without a file name");
          return false;
        }
        if (!save_database(*view, p, error)) {
          write_log(ErrorLog, "Can't save database '{}': {}", printable_text(p), printable_text(error));
          return false;
        }
        ViewLock lock(view->lock);
        view->file->filename = p;
        return true;
      }()),
      false);
}

}
