/*
 * Turns a name into the key it is compared by. NameKey takes the text apart with CharacterAt,
 * changes characters as the rules ask and writes them back as UTF-8. Bytes that are no UTF-8 pass
 * through as marker values and come out unchanged.
 */
#include "NameKey.h"

#include <algorithm>

#include "UpperCaseTable.h"
#include "Utf8.h"

namespace {

// A key's character as UTF-8; a byte that was no UTF-8 (0xDC00 + the byte)
// as that byte again.
void AppendKeyCharacter(std::string& out, char32_t c) {
    if (c >= 0xdc80 && c <= 0xdcff) out += char(c - 0xdc00);
    else AppendUtf8(out, c);
}

}  // namespace

char32_t CharacterAt(std::string_view text, size_t at, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80) return lead;
    const size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (n == 0 || lead > 0xf4 || text.size() - at < n) return 0xdc00 + lead;
    char32_t code = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(at + k) & 0xc0) != 0x80) return 0xdc00 + lead;
        code = code << 6 | (byte(at + k) & 0x3f);
    }
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past Unicode and surrogates. ED B2 80 would otherwise decode
    // to 0xDC80, the marker for a lone byte 80, and two different names would share a key.
    if (code < SMALLEST[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0xdc00 + lead;
    length = n;
    return code;
}

char32_t UpperCase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c > 0xffff) return c;
    // The last run starting at or before c.
    const auto run = std::upper_bound(std::begin(UPPER_RUNS), std::end(UPPER_RUNS), c,
                                      [](char32_t code, const TUpperRun& r) { return code < r.First; });
    if (run == std::begin(UPPER_RUNS)) return c;
    const TUpperRun& r = *(run - 1);
    // A stride of 2 maps only every other code point of the run; those between stay as they are.
    if (c > r.Last || (c - r.First) % r.Stride != 0) return c;
    return char32_t(int32_t(c) + r.Delta);
}

std::string_view NameKey(std::string_view name, std::string& buffer, TNameRules rules) {
    // The result points into `name` or `buffer`, so both must outlive it.
    if (!rules.CaseBlind && !rules.BackslashSeparates) return name;
    buffer.clear();
    for (size_t at = 0, length = 0; at < name.size(); at += length) {
        char32_t c = CharacterAt(name, at, length);
        if (rules.BackslashSeparates && c == '\\') c = '/';
        if (rules.CaseBlind) c = UpperCase(c);
        AppendKeyCharacter(buffer, c);
    }
    return buffer;
}
