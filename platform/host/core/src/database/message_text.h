#pragma once
// Texts from files in messages: a database holds whatever bytes someone put there, and its name
// is whatever the user typed, so what reaches the log is made safe to print first.
#include <string>
#include <string_view>

namespace bncore {

// `text` with every byte that is not printable as it stands written as \xNN: control characters
// (NUL, line breaks, escape sequences), DEL and the C1 controls, and bytes that are not valid
// UTF-8. Characters that only change how text around them is shown (bidirectional overrides and
// isolates, zero-width characters, the byte-order mark) are written as \u{NNNN}. Everything else,
// including printable non-ASCII characters, is kept.
std::string printable_text(std::string_view text);

}  // namespace bncore
