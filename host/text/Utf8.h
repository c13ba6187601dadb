// UTF-8 encoding of one code point, shared by the JSON text, name keys and
// the decoding of UTF-16 lists.
#pragma once
#include <cstddef>
#include <string>

// Writes `c` (at most U+10FFFF) as UTF-8 at `out`, which has room for 4
// bytes; returns the bytes written.
size_t PutUtf8(char32_t c, char* out);

inline void AppendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, PutUtf8(c, bytes));
}
