// Exclusion patterns for walks, with the rules of .gitignore: globs matched
// by characters of UTF-8 text without the C library (the same on every
// system for the same rules). Pure functions of their arguments.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "NameKey.h"

// True when the glob `pattern` matches all of `text`, a name or a path of
// names with / between them. Within a name: * any run of characters, ? one
// character, [abc], [a-z], [[:digit:]] (the classes of the C locale, ASCII),
// [!a] or [^a] one character of a set; a [ without its ] is literal. None of
// them matches a /. A whole name ** (between slashes, or at an end) matches
// any number of names: a/**/b matches a/b and a/x/y/b, **/b matches b at any
// depth, a/** everything below a (not a itself). Characters are whole UTF-8
// characters; a byte that is no UTF-8 is one character and matches itself.
// Under Linux's rules a backslash makes the next character literal (a lone
// one at the end matches nothing); with rules.BackslashSeparates it is a /
// in both; with rules.CaseBlind characters match in either case, by
// UpperCase (and the classes [:upper:] and [:lower:] then take every letter).
bool GlobMatch(std::string_view pattern, std::string_view text, TNameRules rules = {});

// One --exclude pattern, as AddExclusion made it.
struct TExclusion {
    std::string Pattern;      // matched against the path below the operand, or the base name
    bool BaseName = false;    // no / in the pattern: the base name at any depth
    bool FolderOnly = false;  // written with a trailing /
    bool Negated = false;     // written with a leading !: takes back what an earlier one left out
};

// The exclusions of a walk, in the order given: the last pattern that
// matches an entry decides.
struct TExclusions {
    TNameRules Rules;  // the command line's: SYSTEM_NAME_RULES
    std::vector<TExclusion> Patterns;
    bool BaseNamesOnly = true;  // no pattern looks at more than the base name
};

// Adds a pattern with the rules of .gitignore: a leading ! negates it; a
// trailing / makes it match folders only; a / at its start or inside anchors
// it at the operand (it is matched against the path below it), else it is
// matched against the base name of every entry. An empty pattern (or one
// of slashes alone) matches nothing.
void AddExclusion(TExclusions& exclusions, std::string_view pattern);

// Adds the patterns of an exclusion file's text, one a line: blank lines and
// lines starting with # are skipped, a final carriage return is dropped, and
// trailing blanks are dropped unless escaped with a backslash (Linux's rules),
// as git reads .gitignore.
void AddExclusionLine(TExclusions& exclusions, std::string_view line);

bool IsEmpty(const TExclusions& exclusions);

// Whether the entry is left out: `relative` is its path below its operand,
// its base name last; `folder` tells that it is a folder.
bool IsExcluded(const TExclusions& exclusions, std::string_view relative, bool folder = false);

// Whether the entry or a folder on its way is left out (what a walk that
// does not enter excluded folders leaves out): `relative` as for IsExcluded.
bool IsExcludedPath(const TExclusions& exclusions, std::string_view relative, bool folder = false);
