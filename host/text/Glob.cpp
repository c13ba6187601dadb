#include "Glob.h"

namespace {

constexpr size_t DONE = std::string_view::npos;

// Whether `c` is of the class [:name:] (ASCII, as in the C locale); false
// for a name that is no class. Case-blind, upper and lower take every letter.
bool InClass(std::string_view name, char32_t c, bool caseBlind) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool alpha = upper || lower, graph = c > ' ' && c < 0x7f;
    if (name == "alpha") return alpha;
    if (name == "digit") return digit;
    if (name == "alnum") return alpha || digit;
    if (name == "upper") return caseBlind ? alpha : upper;
    if (name == "lower") return caseBlind ? alpha : lower;
    if (name == "xdigit") return digit || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "punct") return graph && !alpha && !digit;
    if (name == "graph") return graph;
    if (name == "print") return graph || c == ' ';
    if (name == "cntrl") return c < ' ' || c == 0x7f;
    return false;
}

bool Escapes(TNameRules rules) { return !rules.BackslashSeparates; }

bool IsSeparator(char c, TNameRules rules) { return c == '/' || (rules.BackslashSeparates && c == '\\'); }

// The pattern's character at `at`, after a backslash that escapes it; `at`
// is moved past it.
char32_t PatternCharacter(std::string_view pattern, size_t& at, TNameRules rules) {
    if (Escapes(rules) && pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
    size_t length = 0;
    const char32_t c = CharacterAt(pattern, at, length);
    at += length;
    return c;
}

bool SameCharacter(char32_t a, char32_t b, TNameRules rules) {
    return a == b || (rules.CaseBlind && UpperCase(a) == UpperCase(b));
}

// Matches the bracket expression at pattern[p] ('[' there) against `c`;
// `end` is set past its ']'. False when the expression has no ']' (the '['
// is then a literal).
bool MatchBracket(std::string_view pattern, size_t p, char32_t c, TNameRules rules, bool& matched, size_t& end) {
    size_t i = p + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    const char32_t upper = rules.CaseBlind ? UpperCase(c) : c;
    bool found = false;
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first) {
            matched = found != negated;
            end = i + 1;
            return true;
        }
        if (pattern.substr(i, 2) == "[:") {  // [:alpha:] and the other classes
            const size_t close = pattern.find(":]", i + 2);
            if (close != std::string_view::npos) {
                if (InClass(pattern.substr(i + 2, close - i - 2), c, rules.CaseBlind)) found = true;
                i = close + 2;
                continue;
            }
        }
        const char32_t low = PatternCharacter(pattern, i, rules);
        char32_t high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            ++i;
            high = PatternCharacter(pattern, i, rules);
        }
        if (c >= low && c <= high) found = true;
        if (rules.CaseBlind && upper >= UpperCase(low) && upper <= UpperCase(high)) found = true;
    }
    return false;
}

// Matches one name of a pattern (no separator in it) against one name of a
// text. One star is enough to go back to: a later one can take whatever an
// earlier one would have, so the match stays linear in practice.
bool MatchName(std::string_view pattern, std::string_view text, TNameRules rules) {
    size_t p = 0, t = 0;
    size_t starP = DONE, starT = 0;
    while (t < text.size()) {
        size_t length = 0;
        const char32_t c = CharacterAt(text, t, length);
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == '?') {
                ++p;
                t += length;
                continue;
            }
            bool literal = true;
            if (pc == '[') {
                bool matched = false;
                size_t end = 0;
                literal = !MatchBracket(pattern, p, c, rules, matched, end);
                if (matched) {
                    p = end;
                    t += length;
                    continue;
                }
            }
            // A lone final backslash matches nothing.
            if (literal && !(Escapes(rules) && pc == '\\' && p + 1 == pattern.size())) {
                size_t next = p;
                if (SameCharacter(PatternCharacter(pattern, next, rules), c, rules)) {
                    p = next;
                    t += length;
                    continue;
                }
            }
        }
        if (starP == DONE) return false;
        p = starP;
        CharacterAt(text, starT, length);
        t = starT += length;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The end of the name that starts at `at` in a pattern (where a backslash
// escapes the character after it, but a / ends the name all the same) or a
// text.
size_t NameEnd(std::string_view s, size_t at, bool pattern, TNameRules rules) {
    for (; at < s.size(); ++at) {
        if (IsSeparator(s[at], rules)) break;
        if (pattern && Escapes(rules) && s[at] == '\\' && at + 1 < s.size() && s[at + 1] != '/') ++at;
    }
    return at;
}

// Where the next name starts after the one ending at `end`; DONE at the end.
size_t After(std::string_view s, size_t end) { return end == s.size() ? DONE : end + 1; }

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text, TNameRules rules) {
    // Name by name. A ** is a star over whole names, each other name of the
    // pattern matches one name of the text: the same one-star backtracking.
    size_t p = 0, t = 0;
    size_t starP = DONE, starT = 0;
    for (;;) {
        if (p == DONE && t == DONE) return true;
        if (p != DONE) {
            const size_t pEnd = NameEnd(pattern, p, true, rules);
            const std::string_view name = pattern.substr(p, pEnd - p);
            if (name == "**") {
                // A final ** takes one name or more: a/** is what lies below a.
                if (pEnd == pattern.size()) return t != DONE;
                p = starP = pEnd + 1;
                starT = t;
                continue;
            }
            if (t != DONE) {
                const size_t tEnd = NameEnd(text, t, false, rules);
                if (MatchName(name, text.substr(t, tEnd - t), rules)) {
                    p = After(pattern, pEnd);
                    t = After(text, tEnd);
                    continue;
                }
            }
        }
        // The last ** takes one name more.
        if (starP == DONE || starT == DONE) return false;
        starT = After(text, NameEnd(text, starT, false, rules));
        p = starP;
        t = starT;
    }
}

void AddExclusion(TExclusions& exclusions, std::string_view pattern) {
    TExclusion exclusion;
    if (!pattern.empty() && pattern.front() == '!') {
        exclusion.Negated = true;
        pattern.remove_prefix(1);
    }
    // Separators as /, one between names; a trailing one marks a folder, a
    // leading one anchors. An escaped separator stays escaped.
    std::string& text = exclusion.Pattern;
    bool anchored = false, separated = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // An escaped separator is one all the same (no name holds it).
        if (Escapes(exclusions.Rules) && c == '\\' && i + 1 < pattern.size() && pattern[i + 1] == '/') continue;
        if (IsSeparator(c, exclusions.Rules)) {
            anchored = anchored || text.empty();
            separated = !text.empty();
            continue;
        }
        if (separated) text += '/';
        separated = false;
        text += c;
        if (Escapes(exclusions.Rules) && c == '\\' && i + 1 < pattern.size()) text += pattern[++i];
    }
    exclusion.FolderOnly = separated;
    if (text.empty()) return;
    anchored = anchored || NameEnd(text, 0, true, exclusions.Rules) != text.size();
    exclusion.BaseName = !anchored;
    if (anchored) exclusions.BaseNamesOnly = false;
    exclusions.Patterns.push_back(std::move(exclusion));
}

void AddExclusionLine(TExclusions& exclusions, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') {
        // An escaped blank stays: count the backslashes before it.
        size_t slashes = 0;
        while (Escapes(exclusions.Rules) && end - 1 > slashes && line[end - 2 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 1) break;
        --end;
    }
    AddExclusion(exclusions, line.substr(0, end));
}

bool IsEmpty(const TExclusions& exclusions) { return exclusions.Patterns.empty(); }

bool IsExcluded(const TExclusions& exclusions, std::string_view relative, bool folder) {
    size_t slash = relative.size();
    while (slash > 0 && !IsSeparator(relative[slash - 1], exclusions.Rules)) --slash;
    const std::string_view base = relative.substr(slash);
    for (auto it = exclusions.Patterns.rbegin(); it != exclusions.Patterns.rend(); ++it) {
        if (it->FolderOnly && !folder) continue;
        if (GlobMatch(it->Pattern, it->BaseName ? base : relative, exclusions.Rules)) return !it->Negated;
    }
    return false;
}

bool IsExcludedPath(const TExclusions& exclusions, std::string_view relative, bool folder) {
    if (IsEmpty(exclusions)) return false;
    for (size_t at = 0; at < relative.size(); ++at)
        if (IsSeparator(relative[at], exclusions.Rules) && at > 0 && IsExcluded(exclusions, relative.substr(0, at), true))
            return true;
    return IsExcluded(exclusions, relative, folder);
}
