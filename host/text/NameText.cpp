#include "NameText.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

namespace {

// How a shell takes a printable ASCII character other than an apostrophe:
// literally in a bare word, and literally inside double quotes.
struct TShellChar {
    bool Bare, InDoubleQuotes;
};

TShellChar ClassifyPrintable(char c, bool first) {
    if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || std::strchr("%+,-./@]_", c))
        return {true, true};
    // Literal in a bare word (# and ~ mean something only at its start), but a
    // name holding one is not put in double quotes.
    if (c == '{' || c == '}' || ((c == '#' || c == '~') && !first)) return {true, false};
    if (c == ' ' || c == ':') return {false, true};
    return {false, false};
}

void AppendEscape(unsigned char c, std::string& out) {
    static const char NAMED[] = "\aa\bb\ff\nn\rr\tt\vv";
    for (size_t i = 0; i + 1 < sizeof NAMED; i += 2) {
        if (NAMED[i] == char(c)) {
            out += '\\';
            out += NAMED[i + 1];
            return;
        }
    }
    out += '\\';
    out += char('0' + (c >> 6));
    out += char('0' + ((c >> 3) & 7));
    out += char('0' + (c & 7));
}

#ifdef _WIN32
// The length of the UTF-8 character at `text[i]` (a byte of 0x80 or more)
// when it is one Windows shows as text, else 0. The tool's code page is
// UTF-8 (its manifest), whatever the user's ANSI code page is.
size_t PrintableCharacterAt(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (n == 0 || lead > 0xf4 || text.size() - i < n) return 0;
    char32_t code = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3f);
    }
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    // As Linux's UTF-8 locales tell them, near enough: noncharacters, the
    // line and paragraph separators and the unassigned planes 4-13 are not
    // text; in the basic plane the system knows which are assigned and which
    // are control characters (C1: U+0080-U+009F).
    if ((code & 0xfffe) == 0xfffe || code == 0x2028 || code == 0x2029) return 0;
    if (code >= 0x10000) return code < 0x40000 || code >= 0xe0000 ? n : 0;
    const wchar_t wide = wchar_t(code);
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &wide, 1, &type) && (type & C1_DEFINED) && !(type & C1_CNTRL) ? n : 0;
}
#endif

// The user's character set decides which bytes outside ASCII QuoteName
// shows as text. Loading it costs about as much as the rest of a short run,
// so it is loaded only for the first name that holds such a byte. POSIX:
// for the calling thread alone (uselocale), since other threads may be in
// the C library meanwhile. (Windows: UTF-8, see PrintableCharacterAt.)
#ifndef _WIN32
class TCharacterSetScope {
public:
    TCharacterSetScope() {
        // Kept for the rest of the run, as setlocale would keep it; null (the
        // C locale stays) when the environment names no installed locale.
        static const locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        if (user) previous_ = uselocale(user);
    }
    ~TCharacterSetScope() {
        if (previous_) uselocale(previous_);
    }
    TCharacterSetScope(const TCharacterSetScope&) = delete;
    TCharacterSetScope& operator=(const TCharacterSetScope&) = delete;

private:
    locale_t previous_ = locale_t(nullptr);
};
#endif

}  // namespace

bool EscapeName(const std::string& name, std::string& out) {
    out.clear();
    bool escaped = false;
    for (const char ch : name) {
        switch (ch) {
            case '\\': out += "\\\\"; escaped = true; break;
            case '\n': out += "\\n"; escaped = true; break;
            case '\r': out += "\\r"; escaped = true; break;
            default: out += ch;
        }
    }
    return escaped;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

std::string QuoteName(const std::string& name) {
    if (name.empty()) return "''";
    // The name as pieces: printable text, apostrophes, and bytes to escape.
    enum TKind { TEXT, APOSTROPHE, ESCAPE };
    struct TPiece {
        TKind Kind;
        size_t At, Length;
    };
    std::vector<TPiece> pieces;
    bool bare = true, inDoubleQuotes = true, apostrophe = false;
#ifndef _WIN32
    std::optional<TCharacterSetScope> characterSet;  // from the first byte outside ASCII
    std::mbstate_t state{};
#endif
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\'') {
            pieces.push_back({APOSTROPHE, i, 1});
            bare = false;
            apostrophe = true;
            ++i;
        } else if (c >= 0x20 && c < 0x7f) {
            const TShellChar shell = ClassifyPrintable(char(c), i == 0);
            bare = bare && shell.Bare;
            inDoubleQuotes = inDoubleQuotes && shell.InDoubleQuotes;
            pieces.push_back({TEXT, i, 1});
            ++i;
        } else {
            // A multibyte character is text when the locale prints it; any
            // other byte is escaped.
            size_t n = 1;
            bool printable = false;
#ifdef _WIN32
            if (c >= 0x80) {
                const size_t length = PrintableCharacterAt(name, i);
                printable = length > 0;
                if (printable) n = length;
            }
#else
            if (c >= 0x80) {
                if (!characterSet) characterSet.emplace();
                wchar_t wide = 0;
                const size_t length = std::mbrtowc(&wide, name.data() + i, name.size() - i, &state);
                if (length == 0 || length > name.size() - i) {
                    state = std::mbstate_t{};
                } else {
                    n = length;
                    printable = std::iswprint(wint_t(wide)) != 0;
                }
            }
#endif
            pieces.push_back({printable ? TEXT : ESCAPE, i, n});
            if (!printable) bare = inDoubleQuotes = false;
            i += n;
        }
    }
    if (bare) return name;
    if (apostrophe && inDoubleQuotes) return '"' + name + '"';

    // Single quotes; an apostrophe as '\'', escapes inside $'...'.
    std::string out = "'";
    bool inEscape = false;
    for (const TPiece& piece : pieces) {
        if (piece.Kind == APOSTROPHE) {
            out += "'\\''";
            inEscape = false;
        } else if (piece.Kind == TEXT) {
            if (inEscape) out += "''";
            inEscape = false;
            out.append(name, piece.At, piece.Length);
        } else {
            if (!inEscape) out += "'$'";
            inEscape = true;
            for (size_t k = 0; k < piece.Length; ++k) AppendEscape(static_cast<unsigned char>(name[piece.At + k]), out);
        }
    }
    return out + "'";
}

std::string DisplayName(const std::string& name) {
    std::string shown;
    return name.find_first_of("\n\r") != std::string::npos && EscapeName(name, shown) ? "\\" + shown : name;
}
