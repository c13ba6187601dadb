/*
 * Writes records as single lines of JSON and decodes the strings and Base64 text such lines hold.
 * FormatJsonRecord puts names through AppendJsonName, which writes a readable string and, where
 * the name is no valid UTF-8, adds its exact bytes in Base64 under a second key. Both directions
 * judge UTF-8 by Utf8SequenceLength: writing replaces a bad byte, decoding fails on it. The append
 * functions add to what `out` holds, while the decoders clear their output first and may leave a
 * part of it behind when they return false.
 */
#include "Json.h"

#include <cstdint>
#include <cstring>

#include "Utf8.h"

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the well-formed UTF-8 sequence at text[i], 0 if there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // Unsigned, as a plain char may be negative and would then fail the range checks below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they get 0, as a continuation byte in
    // first place does.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;   // overlong
        if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;   // overlong
        if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the bytes after the first are read. The caller keeps i below the size, else
    // byte(i) is already out of range.
    if (text.size() - i < n) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}


int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66) and gives 15.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// The four hex digits at text[i]; false when they are not there.
bool ReadHex4(std::string_view text, size_t i, uint32_t& value) {
    // i may equal the size but not pass it, or the subtraction wraps round and the check lets the
    // reads through.
    if (text.size() - i < 4) return false;
    value = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int digit = HexValue(text[i + k]);
        if (digit < 0) return false;
        value = value << 4 | uint32_t(digit);
    }
    return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    // ASCII, the most of most names, taken 8 bytes at a time.
    size_t i = 0;
    for (; text.size() - i >= 8; i += 8) {
        uint64_t block;
        // A copy, as the text may lie at any alignment; byte order is no matter, since the mask is
        // the same for each byte.
        std::memcpy(&block, text.data() + i, sizeof block);
        // Leaves i at the start of this block, so the loop below checks its ASCII bytes again one
        // by one.
        if (block & 0x8080808080808080u) break;
    }
    while (i < text.size()) {
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = Utf8SequenceLength(text, i);
            if (n == 0) {
                // One replacement for each bad byte: a final E2 82, cut short, becomes two of
                // them.
                out += REPLACEMENT;
                ++i;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 15];
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void AppendJsonName(std::string& out, std::string_view key, std::string_view name) {
    out += '"';
    // The key is written as it stands, so it must hold nothing that needs escaping.
    out += key;
    out += "\":";
    AppendJsonString(out, name);
    if (IsValidUtf8(name)) return;
    out += ",\"";
    out += key;
    out += "_base64\":\"";
    out += Base64Encode(name);
    out += '"';
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = 0;
        // Missing bytes count as zero, and n bytes fill n + 1 digits, the rest being '='. "M"
        // (0x4D) makes the group 0x4D0000, digits 19 and 16, hence "TQ==".
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? BASE64[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        size_t padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            uint32_t value = 0;
            // Padding counts only in the last two places of the last group; an '=' elsewhere goes
            // to the search below, which does not find it.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
            } else {
                const char* at = c ? std::char_traits<char>::find(BASE64, 64, c) : nullptr;
                // The padding check refuses a digit after an '=', as in "TQ=A".
                if (!at || padding > 0) return false;
                value = uint32_t(at - BASE64);
            }
            group = group << 6 | value;
        }
        // "TQ==" gives the group 0x4D0000 with padding 2, so one byte, 'M'. "TR==" would give the
        // same byte but leaves 0x1000 in the low 16 bits, and is refused below.
        for (size_t k = 0; k < 3 - padding; ++k) bytes += char(group >> (16 - 8 * k));
        // Canonical: the bits the padding leaves must be zero.
        if (padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0) return false;
    }
    return true;
}

// `text` must start at the opening quote and may go on after the closing one. `used` counts both
// quotes and is set on success only.
bool JsonDecodeString(std::string_view text, std::string& out, size_t& used) {
    out.clear();
    if (text.empty() || text[0] != '"') return false;
    for (size_t i = 1; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            used = i + 1;
            return true;
        }
        // Control characters must come escaped; a bare 0x7F is taken, though AppendJsonString
        // escapes it.
        if (c < 0x20) return false;
        if (c >= 0x80) {
            const size_t n = Utf8SequenceLength(text, i);
            if (n == 0) return false;
            out.append(text, i, n);
            i += n;
            continue;
        }
        if (c != '\\') {
            out += char(c);
            ++i;
            continue;
        }
        if (++i == text.size()) return false;
        const char e = text[i++];
        switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code;
                if (!ReadHex4(text, i, code)) return false;
                i += 4;
                // A low surrogate is valid only after a high one, where the branch below reads it.
                if (code >= 0xDC00 && code <= 0xDFFF) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    uint32_t low;
                    if (text.substr(i, 2) != "\\u" || !ReadHex4(text, i + 2, low) || low < 0xDC00 ||
                        low > 0xDFFF)
                        return false;
                    i += 6;
                    // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default: return false;
        }
    }
    // The text ended before a closing quote.
    return false;
}

std::string FormatJsonRecord(const TJsonRecord& record) {
    std::string out = "{";
    AppendJsonName(out, "name", record.Name);
    out += ",\"status\":";
    AppendJsonString(out, record.Status);
    // An empty value leaves its key out altogether, whereas name and status are written even when
    // empty.
    const auto field = [&out](const char* key, std::string_view value) {
        if (value.empty()) return;
        out += ",\"";
        out += key;
        out += "\":";
        AppendJsonString(out, value);
    };
    field("digest", record.Digest);
    // The prefix goes before each key, so "expected_" gives expected_size, expected_mtime and
    // expected_mtime_nsec. Size and time are chosen separately, and with neither nothing is
    // written.
    const auto stampFields = [&out](const char* prefix, const TRecordStamp& stamp, bool size, bool time) {
        if (size) {
            out += ",\"";
            out += prefix;
            out += "size\":";
            out += std::to_string(stamp.Size);
        }
        if (!time) return;
        out += ",\"";
        out += prefix;
        out += "mtime\":";
        out += std::to_string(stamp.Seconds);
        out += ",\"";
        out += prefix;
        out += "mtime_nsec\":";
        out += std::to_string(stamp.Nanoseconds);
    };
    if (record.Stamp) stampFields("", *record.Stamp, true, record.StampTime);
    field("expected", record.Expected);
    if (record.ExpectedStamp)
        stampFields("expected_", *record.ExpectedStamp, record.ExpectedStamp->Size != UINT64_MAX, record.ExpectedTime);
    // Tested for presence, not for content: an empty name is still written, unlike an empty value
    // given to `field`.
    if (record.From) {
        out += ',';
        AppendJsonName(out, "from", *record.From);
    }
    field("error", record.Error);
    out += "}\n";
    return out;
}
