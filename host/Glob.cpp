/*
 * Matches shell globs by hand and uses them to leave entries out of a walk. AddExclusion trims a
 * pattern and files it by whether a slash is left in it; IsExcluded then tries one list on the
 * entry's base name and the other on its relative path, component by component. Both ways end in
 * GlobMatch, which hands a [ to MatchBracket. Patterns have to go in through AddExclusion, since
 * IsExcluded does not trim them.
 */
#include "Glob.h"

namespace {

// Whether `c` is of the class [:name:] (ASCII, as in the C locale); false
// for a name that is no class.
bool InClass(std::string_view name, unsigned char c) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool alpha = upper || lower, graph = c > ' ' && c < 0x7f;
    if (name == "alpha") return alpha;
    if (name == "digit") return digit;
    if (name == "alnum") return alpha || digit;
    if (name == "upper") return upper;
    if (name == "lower") return lower;
    if (name == "xdigit") return digit || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "punct") return graph && !alpha && !digit;
    if (name == "graph") return graph;
    if (name == "print") return graph || c == ' ';
    if (name == "cntrl") return c < ' ' || c == 0x7f;
    return false;
}

// Matches the bracket expression at pattern[p] ('[' there) against `c`;
// `end` is set past its ']'. False when the expression has no ']' (the '['
// is then a literal).
bool MatchBracket(std::string_view pattern, size_t p, unsigned char c, bool& matched, size_t& end) {
    size_t i = p + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    bool found = false;
    // A ] in first place, also right after the ! or ^, is a member and does not close the set:
    // []a] takes ] or a.
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first) {
            // The scan goes on to this ] even after a hit, because the caller needs end to step
            // over the whole expression.
            matched = found != negated;
            end = i + 1;
            return true;
        }
        if (pattern.substr(i, 2) == "[:") {  // [:alpha:] and the other classes
            // An unknown class name adds nothing to the set but is still stepped over; without a
            // :] the [ is taken as an ordinary member below.
            const size_t close = pattern.find(":]", i + 2);
            if (close != std::string_view::npos) {
                if (InClass(pattern.substr(i + 2, close - i - 2), c)) found = true;
                i = close + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(pattern[i]);
        if (low == '\\' && i + 1 < pattern.size()) low = static_cast<unsigned char>(pattern[++i]);
        ++i;
        unsigned char high = low;
        // A - just before the ] is a member, so [a-] takes a or -. A range that runs backwards,
        // such as [z-a], takes nothing.
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            high = static_cast<unsigned char>(pattern[i + 1]);
            i += 2;
        }
        if (c >= low && c <= high) found = true;
    }
    return false;
}

// Leaves at least one character, so a lone / stays as it is. The result is a view into pattern and
// lives no longer than it.
std::string_view Trimmed(std::string_view pattern) {
    while (pattern.size() > 1 && pattern.front() == '/') pattern.remove_prefix(1);
    while (pattern.size() > 1 && pattern.back() == '/') pattern.remove_suffix(1);
    return pattern;
}

// Matches the components of `pattern` and `text` one for one.
bool MatchComponents(std::string_view pattern, std::string_view text) {
    for (;;) {
        const size_t p = pattern.find('/'), t = text.find('/');
        if (!GlobMatch(pattern.substr(0, p), text.substr(0, t))) return false;
        if (p == std::string_view::npos || t == std::string_view::npos) return p == t;
        pattern.remove_prefix(p + 1);
        text.remove_prefix(t + 1);
    }
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text) {
    // One star is enough to go back to: a later one can take whatever an
    // earlier one would have, so the match stays linear in practice.
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++t;
                continue;
            }
            if (pc == '[') {
                bool matched = false;
                size_t end = 0;
                if (MatchBracket(pattern, p, static_cast<unsigned char>(text[t]), matched, end)) {
                    // A complete set that does not hold the character is a mismatch and goes on to
                    // the star below; only an unclosed [ is compared as itself.
                    if (matched) {
                        p = end;
                        ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (pc != '\\' || p + 1 < pattern.size()) {  // a lone final backslash matches nothing
                const size_t literal = pc == '\\' ? p + 1 : p;
                if (pattern[literal] == text[t]) {
                    p = literal + 1;
                    ++t;
                    continue;
                }
            }
        }
        // On a mismatch, or with the pattern used up too early, the last star takes one more
        // character. For *ab on aab the star first takes nothing, a fits and b fails on the second
        // a; starT becomes 1 and ab then fits the rest.
        if (starP == std::string_view::npos) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void AddExclusion(TExclusions& exclusions, const std::string& pattern) {
    const std::string_view trimmed = Trimmed(pattern);
    // /build/ is trimmed to build and goes by base name; src/build keeps its slash and goes by
    // path.
    auto& into = trimmed.find('/') == std::string_view::npos ? exclusions.BaseName : exclusions.RelativePath;
    into.emplace_back(trimmed);
}

bool IsEmpty(const TExclusions& exclusions) {
    return exclusions.BaseName.empty() && exclusions.RelativePath.empty();
}

bool IsExcluded(const TExclusions& exclusions, std::string_view relative) {
    const size_t slash = relative.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    for (const std::string& pattern : exclusions.BaseName)
        if (GlobMatch(pattern, base)) return true;
    for (const std::string& pattern : exclusions.RelativePath)
        if (MatchComponents(pattern, relative)) return true;
    return false;
}
