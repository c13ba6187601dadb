// libFuzzer target, names quoted for messages: for any bytes, QuoteName
// lets no newline, carriage return or other terminal control byte through
// raw (C0, DEL, and the C1 controls, which UTF-8 terminals obey), its text is
// valid UTF-8 (the user's character set here: C.UTF-8), and a shell reading
// it back (quote removal; braces stay bare, as in coreutils' messages) gets
// the name's bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzExpect.h"
#include "NameText.h"
#include "Platform.h"

namespace {

// Length of the valid UTF-8 character at text[at] (no overlong forms, no
// surrogates, at most U+10FFFF), or 0.
size_t Utf8Length(const std::string& text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned lowest = 0;
    if (c >= 0xc2 && c <= 0xdf) n = 2, lowest = 0x80;
    else if (c >= 0xe0 && c <= 0xef) n = 3, lowest = 0x800;
    else if (c >= 0xf0 && c <= 0xf4) n = 4, lowest = 0x10000;
    else return 0;
    if (at + n > text.size()) return 0;
    unsigned code = c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(text[at + k]);
        if ((t & 0xc0) != 0x80) return 0;
        code = (code << 6) | (t & 0x3f);
    }
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The word as a POSIX shell with $'...' reads it: bare characters, '...',
// "..." (QuoteName puts in double quotes only text that stays literal there)
// and $'...' with C escapes. False on a word it does not close.
bool ShellWord(const std::string& word, std::string& out) {
    out.clear();
    for (size_t i = 0; i < word.size();) {
        if (word.compare(i, 2, "$'") == 0) {
            for (i += 2; i < word.size() && word[i] != '\''; ++i) {
                if (word[i] != '\\') {
                    out += word[i];
                    continue;
                }
                if (++i == word.size()) return false;
                static const char NAMED[] = "a\ab\bf\fn\nr\rt\tv\v\\\\''";
                const char* named = word[i] ? std::strchr(NAMED, word[i]) : nullptr;
                if (named && (named - NAMED) % 2 == 0) {
                    out += named[1];
                } else if (IsOctal(word[i])) {
                    unsigned value = 0;
                    for (size_t k = 0; k < 3 && i < word.size() && IsOctal(word[i]); ++k, ++i)
                        value = value * 8 + unsigned(word[i] - '0');
                    --i;
                    out += char(value);
                } else {
                    return false;
                }
            }
            if (i == word.size()) return false;
            ++i;
        } else if (word[i] == '\'' || word[i] == '"') {
            const size_t close = word.find(word[i], i + 1);
            if (close == std::string::npos) return false;
            out.append(word, i + 1, close - i - 1);
            i = close + 1;
        } else if (word[i] == '\\') {
            if (i + 1 == word.size()) return false;
            out += word[i + 1];
            i += 2;
        } else {
            out += word[i++];
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", "C.UTF-8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string quoted = QuoteName(name);
    for (size_t i = 0; i < quoted.size();) {
        const unsigned char c = static_cast<unsigned char>(quoted[i]);
        Expect(c >= 0x20 && c != 0x7f, "a control byte through raw");
        const size_t n = Utf8Length(quoted, i);
        Expect(n > 0, "a byte that is not UTF-8 text through raw");
        Expect(!(n == 2 && c == 0xc2 && static_cast<unsigned char>(quoted[i + 1]) < 0xa0),
               "a C1 control through raw");
        i += n;
    }
    std::string read;
    Expect(ShellWord(quoted, read), "quoted text a shell cannot read");
    Expect(read == name, "quoted text a shell reads as another name");
    return 0;
}
