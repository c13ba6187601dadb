// Exclusion patterns for walks: shell globs, matched without the C library
// (the same on every system). Pure functions of their arguments.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// True when the shell glob `pattern` matches all of `text`: * any run of
// characters, ? one character, [abc], [a-z], [[:digit:]] (the classes of the
// C locale), [!a] or [^a] one of a set, a backslash makes the next character
// literal (a lone one at the end matches nothing); a [ without its ] is
// literal. As fnmatch(3) without flags.
bool GlobMatch(std::string_view pattern, std::string_view text);

// The exclusions of a walk. A pattern without a slash is matched against an
// entry's base name, one with a slash against its path relative to the
// operand it was found under, one component at a time (* and ? do not cross
// a slash); a leading or trailing slash is ignored.
struct TExclusions {
    std::vector<std::string> BaseName, RelativePath;
};

void AddExclusion(TExclusions& exclusions, const std::string& pattern);

bool IsEmpty(const TExclusions& exclusions);

// `relative`: the entry's path below its operand, its base name last.
bool IsExcluded(const TExclusions& exclusions, std::string_view relative);
