#include "NameText.h"

#include <cstring>
#include <vector>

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

std::string QuoteNameWith(const std::string& name, const TCharacterAt& characterAt) {
    if (name.empty()) return "''";
    // The name as pieces: printable text, apostrophes, and bytes to escape.
    enum TKind { TEXT, APOSTROPHE, ESCAPE };
    struct TPiece {
        TKind Kind;
        size_t At, Length;
    };
    std::vector<TPiece> pieces;
    bool bare = true, inDoubleQuotes = true, apostrophe = false;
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
            if (c >= 0x80) n = characterAt(name, i, printable);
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
