// Names as text: escaped for list lines, quoted for messages, shown in
// check-mode results. Pure functions of their arguments (QuoteName also of
// the user's character set), callable without a process.
#pragma once
#include <string>

// Copies `name` with backslash, newline and carriage return escaped as \\, \n
// and \r. True when anything was escaped: the line then starts with a backslash.
bool EscapeName(const std::string& name, std::string& out);

// Undoes EscapeName; false on any other backslash sequence.
bool Unescape(const std::string& text, std::string& out);

// The name inside a message, quoted for a shell where it needs quotes:
// abc, 'my file', "it's", '', 'a'$'\n''b'. Control characters and bytes that
// are not printable text in the user's character set (LC_CTYPE from the
// environment) are written as $'...' escapes.
std::string QuoteName(const std::string& name);

// The name in a check-mode result line ("name: OK"): as it is, unless it holds
// a newline or a carriage return (which on a terminal would let a name fake
// a line of its own, "evil\rgood: OK"); then escaped, with a leading backslash.
std::string DisplayName(const std::string& name);
