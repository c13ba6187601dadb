// Names as a file system compares them: by characters of UTF-8 text, and on
// Windows without regard to case and with \ between folders as well as /.
// Pure functions of their arguments, the same on every system for the same
// rules.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct TNameRules {
    bool CaseBlind = false;           // names equal in upper case are one name
    bool BackslashSeparates = false;  // \ is a separator, as /
};


// The character at text[at] (at < size) and, in `length`, its bytes: the
// code point of a well-formed UTF-8 sequence, or for a byte that starts none,
// 0xDC00 + the byte (a value no UTF-8 text decodes to), so that every byte
// string is a string of characters.
char32_t CharacterAt(std::string_view text, size_t at, size_t& length);

// The upper case that Windows compares names by: Unicode's simple upper-case
// mapping in the basic plane, where the lower-case mapping leads back (so
// not for final sigma, dotless i, long s, the micro sign, title-case
// digraphs); other characters as they are.
char32_t UpperCase(char32_t c);

// The name as `rules` compare it: the name itself under Linux's rules (no
// copy); else with / for \ and each character in upper case (bytes that are
// no UTF-8 kept), written into `buffer`.
std::string_view NameKey(std::string_view name, std::string& buffer, TNameRules rules);

// Whether `a` and `b` name one file under `rules`.
inline bool SameName(std::string_view a, std::string_view b, TNameRules rules) {
    if (a == b) return true;
    if (!rules.CaseBlind && !rules.BackslashSeparates) return false;
    std::string keyA, keyB;
    return NameKey(a, keyA, rules) == NameKey(b, keyB, rules);
}
