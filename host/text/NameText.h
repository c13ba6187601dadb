// Names as text: escaped for list lines, quoted for messages, shown in
// check-mode results. Pure functions of their arguments, callable without a
// process.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Copies `name` with backslash, newline and carriage return escaped as \\, \n
// and \r. True when anything was escaped: the line then starts with a backslash.
bool EscapeName(const std::string& name, std::string& out);

// Undoes EscapeName; false on any other backslash sequence.
bool Unescape(const std::string& text, std::string& out);

// What a character set makes of `name` at `at`, a byte of 0x80 or more: the
// bytes of the character there (1 for a byte that starts none), and in
// `printable` whether it is shown as text. Asked in turn along one name.
using TCharacterAt = std::function<size_t(const std::string& name, size_t at, bool& printable)>;

// The name inside a message, quoted for a shell where it needs quotes:
// abc, 'my file', "it's", '', 'a'$'\n''b'. Control characters and bytes that
// `characterAt` tells are no printable text are written as $'...' escapes.
// QuoteName (os/Platform.h) passes the user's character set.
std::string QuoteNameWith(const std::string& name, const TCharacterAt& characterAt);

// The name in a check-mode result line ("name: OK"): as it is, unless it holds
// a newline or a carriage return (which on a terminal would let a name fake
// a line of its own, "evil\rgood: OK"); then escaped, with a leading backslash.
std::string DisplayName(const std::string& name);
