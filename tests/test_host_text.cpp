// The host's pure text functions: JSON names, exclusion patterns, name keys.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fnmatch.h>
#endif

#include "Glob.h"
#include "Json.h"
#include "NameKey.h"

namespace {

// A name back from what AppendJsonName wrote: key_base64 where present.
std::string DecodedName(const std::string& object) {
    const std::string key = "\"name\":";
    EXPECT_EQ(object.compare(0, key.size(), key), 0) << object;
    std::string name;
    size_t used = 0;
    // used comes back as the length of the literal with both quotes, so the rest of the object
    // starts right behind the closing quote.
    EXPECT_TRUE(JsonDecodeString(std::string_view(object).substr(key.size()), name, used)) << object;
    const std::string rest = object.substr(key.size() + used);
    // With nothing behind it the text is exact. Otherwise it holds replacement characters in place
    // of lost bytes, and the real name has to come from the base64 member.
    if (rest.empty()) return name;
    const std::string base64Key = ",\"name_base64\":";
    EXPECT_EQ(rest.compare(0, base64Key.size(), base64Key), 0) << object;
    std::string bytes, base64;
    EXPECT_TRUE(JsonDecodeString(std::string_view(rest).substr(base64Key.size()), base64, used));
    EXPECT_TRUE(Base64Decode(base64, bytes)) << base64;
    return bytes;
}

std::string JsonName(const std::string& name) {
    std::string out;
    AppendJsonName(out, "name", name);
    return out;
}

TEST(JsonName, EncodesAsExpected) {
    // One U+FFFD stands for each bad byte, not for each bad sequence: the three bytes ED A0 80
    // give three of them. The base64 member appears only where the text lost something. For
    // "a\xff" the bytes 61 FF are the bits 011000 011111 111100 once padded with two zeros, which
    // are Y, f and 8, then one = for the missing byte.
    const struct {
        std::string Name, Json;
    } cases[] = {
        {"a.txt", R"("name":"a.txt")"},
        {"", R"("name":"")"},
        {"q\"b\\s", R"("name":"q\"b\\s")"},
        {"l\nr\rt\t\x01\x7f", R"("name":"l\nr\rt\t\u0001\u007f")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"name\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"a\xff", "\"name\":\"a\xef\xbf\xbd\",\"name_base64\":\"Yf8=\""},
        // A surrogate, an overlong slash, a truncated sequence: not UTF-8.
        {"\xed\xa0\x80", "\"name\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"name_base64\":\"7aCA\""},
        {"\xc0\xaf", "\"name\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"name_base64\":\"wK8=\""},
        {"\xe2\x82", "\"name\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"name_base64\":\"4oI=\""},
    };
    // Checked both ways: the exact text written, and the name that a reader gets back from it.
    for (const auto& c : cases) {
        EXPECT_EQ(JsonName(c.Name), c.Json);
        EXPECT_EQ(DecodedName(JsonName(c.Name)), c.Name);
    }
}

TEST(JsonName, EveryByteStringComesBack) {
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(19);
    for (int round = 0; round < 20000; ++round) {
        std::string name(random() % 12, '\0');
        // Bytes from a few classes, so that valid multibyte sequences occur too.
        static const unsigned char PICKS[] = {0x00, 0x0a, 0x5c, 0x22, 'a',  0x7f, 0x80, 0xbf,
                                              0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xed, 0xf0, 0xf4, 0xff};
        // About half the bytes come from PICKS, where lead and continuation bytes are frequent: C3
        // A9 or E2 82 AC in a row form a whole character, C3 alone does not. The others are any
        // byte, NUL included. PICKS has one-byte elements, so its sizeof is also their count.
        for (char& c : name) c = char(random() % 2 ? PICKS[random() % sizeof PICKS] : random() % 256);
        const std::string json = JsonName(name);
        ASSERT_EQ(DecodedName(json), name) << json;
        // The text part alone is always valid UTF-8, as JSON needs.
        ASSERT_TRUE(IsValidUtf8(json)) << json;
    }
}

TEST(JsonRecord, MembersWhereSet) {
    // The fields are given by position: name, status, digest, expected digest, a pointer to the
    // old name, error. An empty one or a null pointer leaves its member out altogether, rather
    // than writing an empty string or null.
    EXPECT_EQ(FormatJsonRecord({"a", "OK", "ab12", {}, nullptr, {}}), "{\"name\":\"a\",\"status\":\"OK\",\"digest\":\"ab12\"}\n");
    // This name is passed by address, so it needs a variable that outlives the call. Its last byte
    // is no UTF-8, so the old name gets a base64 member of its own, independent of the new name,
    // which needs none.
    const std::string from = "old\xff";
    EXPECT_EQ(FormatJsonRecord({"new", "MOVED", "d", "e", &from, {}}),
              "{\"name\":\"new\",\"status\":\"MOVED\",\"digest\":\"d\",\"expected\":\"e\","
              "\"from\":\"old\xef\xbf\xbd\",\"from_base64\":\"b2xk/w==\"}\n");
    EXPECT_EQ(FormatJsonRecord({"x\ny", "ERROR", {}, {}, nullptr, "No \"such\" file"}),
              "{\"name\":\"x\\ny\",\"status\":\"ERROR\",\"error\":\"No \\\"such\\\" file\"}\n");
}

TEST(JsonDecode, RefusesInvalidLiterals) {
    std::string out;
    size_t used = 0;
    // In order: nothing at all, no closing quote, no opening quote, an unknown escape, too few hex
    // digits, a low surrogate alone, a high one alone, a high one followed by something other than
    // a low one, a raw control byte, and a byte that is no UTF-8.
    for (const char* bad : {"", "\"abc", "abc\"", "\"\\x\"", "\"\\u12\"", "\"\\udc00\"", "\"\\ud800\"",
                            "\"\\ud800\\u0041\"", "\"\x01\"", "\"\xff\""})
        EXPECT_FALSE(JsonDecodeString(bad, out, used)) << bad;
    // The surrogate pair joins into one four-byte character. Decoding stops at the closing quote
    // and leaves the tail to the caller: 1 quote, 6 + 6 for the pair, 2 for the escaped slash, 6
    // for the last escape and 1 quote make the 22 bytes used.
    ASSERT_TRUE(JsonDecodeString(R"("\ud83d\ude00\/\u00e9" tail)", out, used));
    EXPECT_EQ(out, "\xf0\x9f\x98\x80/\xc3\xa9");
    EXPECT_EQ(used, 22u);
}

TEST(Base64, RoundTripAndRefusals) {
    // Lengths 0 to 6 meet each remainder by 3 twice, so endings with no, one and two padding signs
    // are all covered.
    for (const std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        std::string back;
        ASSERT_TRUE(Base64Decode(Base64Encode(bytes), back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    std::string out;
    // Decoding is strict, so that one byte string has one spelling. Zg== is "f"; Zh== would give
    // the same byte but has a bit set among the four that are left over, so it is refused. So are
    // missing padding, padding at the start or before further text, and a character outside the
    // alphabet.
    for (const char* bad : {"Zg", "Zg=", "Zh==", "Z===", "Zg==Zg==", "Zm9v!mFy", "=Zg="})
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
}

TEST(Glob, MatchesAsTheShellDoes) {
    const struct {
        const char* Pattern;
        const char* Text;
        bool Match;
    } cases[] = {
        {"*.o", "a.o", true},        {"*.o", "a.c", false},      {"*.o", ".o", true},
        {"*", "", true},             {"?", "", false},           {"?", "x", true},
        {"a*b*c", "aXbYbZc", true},  {"a*b*c", "aXbYbZ", false}, {"*a*a*a*", "aaaa", true},
        {"[abc]", "b", true},        {"[abc]", "d", false},      {"[!abc]", "d", true},
        {"[^abc]", "a", false},      {"[a-c]x", "bx", true},     {"[a-c]x", "dx", false},
        {"[]]", "]", true},          {"[!]]", "]", false},       {"[a-]", "-", true},
        {"[", "[", true},            {"[ab", "[ab", true},       {"\\*", "*", true},
        {"\\*", "a", false},         {"a\\", "a\\", false},       {"\xff*", "\xff\xfe", true},
        {"*.tmp", "x.tmp.keep", false},
        {"f[[:digit:]][[:digit:]]", "f07", true}, {"f[[:digit:]]", "fx", false}, {"[![:alpha:]]*", "1ab", true},
        {"[[:upper:]_]", "_", true},  {"[[:upper:]_]", "a", false},  {"[[:nope:]]", "n", false},
        {"[[:space:][:punct:]]", ".", true},
        // Whole UTF-8 characters: two, three and four bytes each one character.
        {"?.jpg", "\xc3\xa9.jpg", true},       {"??.jpg", "\xc3\xa9.jpg", false},
        {"[\xc3\xa9].jpg", "\xc3\xa9.jpg", true}, {"[!\xc3\xa9]", "\xc3\xa9", false}, {"[!\xc3\xa9]", "e", true},
        {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true}, {"[a-z]", "\xc3\xa9", false},
        {"?", "\xe2\x82\xac", true},           {"?", "\xf0\x9f\x98\x80", true},
        {"*\xc3\xa9", "caf\xc3\xa9", true},     {"caf?", "caf\xc3\xa9", true},
        {"\\\xc3\xa9", "\xc3\xa9", true},
        // A byte that is no UTF-8 is one character and matches itself only.
        {"?", "\xff", true},                   {"??", "\xc3(", true},  {"?", "\xc3(", false},
        {"[\xff]", "\xff", true},              {"[\xff]", "\xfe", false},
        {"?", "\xed\xa0\x80", false},          {"???", "\xed\xa0\x80", true},  // a surrogate: three bytes
        {"\xc3", "\xc3\xa9", false},           {"\xc3*", "\xc3\xa9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(GlobMatch(c.Pattern, c.Text), c.Match) << c.Pattern << " " << c.Text;
}

#ifndef _WIN32
// Well-formed patterns match as the C library's fnmatch(3) matches them
// (malformed brackets differ: here a [ without its ] is a literal).
TEST(Glob, AgreesWithTheCLibrary) {
    // Each unit is a complete piece of pattern, so no join of them leaves a bracket open or ends
    // in a lone backslash, where the two matchers may differ.
    static const char* const UNITS[] = {"a",    "b",     "*",     "?",     "\\*",  "\\[",         "-",
                                        ":",    "!",     "[ab]",  "[!a]",  "[^b]", "[a-c]",       "[]a]",
                                        "[!]]", "[a-]",  "[-a]",  "[\\]]", "[*]",  "[[:digit:]]", "[![:alpha:]]"};
    static const char TEXT[] = "ab[]!-\\:1*?c";
    std::mt19937 random(19);
    for (int round = 0; round < 200000; ++round) {
        std::string pattern, text;
        // Zero to five units, so an empty pattern and an empty text are tried too. The 1 taken off
        // sizeof TEXT below keeps its closing NUL from being picked.
        for (auto i = random() % 6; i > 0; --i) pattern += UNITS[random() % std::size(UNITS)];
        for (auto i = random() % 6; i > 0; --i) text += TEXT[random() % (sizeof TEXT - 1)];
        // fnmatch returns 0 for a match. With no flags a leading dot is nothing special to it, and
        // the texts hold no slash, so path rules play no part in the comparison.
        ASSERT_EQ(GlobMatch(pattern, text), fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
            << "pattern " << pattern << " text " << text;
    }
}
#endif

// Both flags are off for Linux and on for Windows. As the tests below use them, they decide
// whether letter case counts and whether a backslash separates names or escapes the next
// character.
constexpr TNameRules LINUX_RULES = {false, false}, WINDOWS_RULES = {true, true};

TEST(Glob, PathsNameByName) {
    const struct {
        const char* Pattern;
        const char* Text;
        bool Match;
    } cases[] = {
        {"a/*/c", "a/b/c", true},     {"a/*/c", "a/b/d/c", false}, {"*", "a/b", false},
        {"a?b", "a/b", false},        {"a[/]b", "a/b", false},     {"a/b", "a/b", true},
        {"a/b", "a/bc", false},       {"a/b", "x/a/b", false},     {"a\\/b", "a/b", false},
        {"**", "a/b/c", true},        {"**", "", true},            {"**/c", "c", true},
        {"**/c", "a/b/c", true},      {"**/c", "a/bc", false},     {"a/**/c", "a/c", true},
        {"a/**/c", "a/b/x/c", true},  {"a/**/c", "a/b/x/d", false}, {"a/**", "a/b", true},
        {"a/**", "a/b/c", true},      {"a/**", "a", false},        {"a/**/**/b", "a/b", true},
        {"**/b/**/d", "x/b/y/z/d", true}, {"**/b/**/d", "x/b/d/e", false},
        {"a**b", "aXb", true},        {"a**b", "a/b", false},      {"**a", "x/a", false},
        {"a/**b", "a/xb", true},      {"a/**b", "a/x/b", false},
        {"\xc3\xa9/?", "\xc3\xa9/\xe2\x82\xac", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobMatch(c.Pattern, c.Text, LINUX_RULES), c.Match) << c.Pattern << " " << c.Text;
        // Windows takes the same patterns and texts with backslashes as well.
        std::string pattern = c.Pattern, text = c.Text;
        // A backslash is an escape in these patterns but would be a separator under Windows'
        // rules, so the expected result does not carry over.
        if (pattern.find('\\') != std::string::npos) continue;
        for (char& ch : pattern) ch = ch == '/' ? '\\' : ch;
        for (char& ch : text) ch = ch == '/' ? '\\' : ch;
        EXPECT_EQ(GlobMatch(pattern, text, WINDOWS_RULES), c.Match) << pattern << " " << text;
    }
}

// Windows: \ is a separator, never an escape, and characters match in either
// case, as the file system compares names.
TEST(Glob, WindowsRules) {
    // Case is ignored in ranges and classes too, not just in plain letters: [a-c]x matches BX,
    // [[:lower:]] matches Q, and [!a] refuses A. In the last range É is taken through its lower
    // case é, which lies between à and þ. The comparison is character by character, so ß never
    // equals the two letters SS. A pattern ending in a backslash ends in a separator, so it does
    // not match the bare name a.
    const struct {
        const char* Pattern;
        const char* Text;
        bool Match;
    } cases[] = {
        {"cache\\*", "cache/x", true},  {"cache/*", "cache\\x", true},  {"CACHE\\*", "cache\\x", true},
        {"*.JPG", "a.jpg", true},       {"*.jpg", "A.JPG", true},      {"[a-c]x", "BX", true},
        {"[A-C]x", "bx", true},         {"[!a]", "A", false},          {"[[:lower:]]", "Q", true},
        {"[[:upper:]]", "q", true},     {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", true},  // été, ÉTÉ
        {"\xcf\x89*", "\xce\xa9mega", true},                                             // ω, Ω
        {"\xd1\x8f", "\xd0\xaf", true},                                                  // я, Я
        {"\xc3\x9f", "SS", false},                                                       // ß: one character
        {"[\xc3\xa0-\xc3\xbe]", "\xc3\x89", true},                                       // [à-þ], É
        {"a\\", "a", false},            {"\xff", "\xff", true},        {"?", "\xff", true},
    };
    for (const auto& c : cases) EXPECT_EQ(GlobMatch(c.Pattern, c.Text, WINDOWS_RULES), c.Match) << c.Pattern << " " << c.Text;
    // Under Linux's rules the case counts and \ escapes.
    EXPECT_FALSE(GlobMatch("*.JPG", "a.jpg", LINUX_RULES));
    EXPECT_FALSE(GlobMatch("cache\\*", "cache/x", LINUX_RULES));
    EXPECT_TRUE(GlobMatch("cache\\*", "cache*", LINUX_RULES));
}

// The rules of .gitignore: base names at any depth, anchoring, folders only,
// the last match decides; under Linux's rules and Windows'.
TEST(Exclusions, GitignoreRules) {
    const struct {
        std::vector<const char*> Patterns;
        const char* Relative;
        bool Folder;
        bool Excluded;
        TNameRules Rules = LINUX_RULES;
    } cases[] = {
        {{"*.o"}, "x.o", false, true},            {{"*.o"}, "deep/er/x.o", false, true},
        {{"*.o"}, "x.oo", false, false},          {{".git"}, "sub/.git", true, true},
        {{"build/*"}, "build/x", false, true},    {{"build/*"}, "sub/build/x", false, false},
        {{"build/*"}, "build", true, false},      {{"a/*/c"}, "a/b/c", false, true},
        {{"a/*/c"}, "a/b/d/c", false, false},
        // A leading / anchors a single name at the operand.
        {{"/top"}, "top", false, true},           {{"/top"}, "sub/top", false, false},
        {{"top"}, "sub/top", false, true},        {{"//top//"}, "top", true, true},
        // A trailing / is for folders only.
        {{"out/"}, "out", true, true},            {{"out/"}, "out", false, false},
        {{"out/"}, "a/out", true, true},          {{"/docs/old/"}, "docs/old", true, true},
        {{"/docs/old/"}, "docs/old", false, false}, {{"docs/old/"}, "x/docs/old", true, false},
        // **.
        {{"**/logs"}, "a/b/logs", true, true},    {{"**/logs/*.log"}, "logs/x.log", false, true},
        {{"logs/**"}, "logs", true, false},       {{"logs/**"}, "logs/a/b", false, true},
        {{"a/**/z"}, "a/z", false, true},         {{"**"}, "any/thing", false, true},
        // The last pattern that matches decides; ! takes back.
        {{"*.o", "!keep.o"}, "keep.o", false, false}, {{"*.o", "!keep.o"}, "x.o", false, true},
        {{"!keep.o", "*.o"}, "keep.o", false, true},  {{"\\!keep.o"}, "!keep.o", false, true},
        {{"*", "!*/"}, "dir", true, false},           {{"*", "!*/"}, "file", false, true},
        // Escapes and what matches nothing.
        {{"\\*.o"}, "*.o", false, true},          {{"\\*.o"}, "x.o", false, false},
        {{"a\\/b"}, "a/b", false, true},          {{"/"}, "x", true, false},
        {{""}, "", false, false},                 {{"!"}, "x", false, false},
        // Windows: \ separates, case does not count.
        {{"Cache\\"}, "sub/cache", true, true, WINDOWS_RULES},
        {{"\\Top"}, "top", false, true, WINDOWS_RULES},
        {{"\\Top"}, "a/top", false, false, WINDOWS_RULES},
        {{"docs\\*.TXT"}, "DOCS/a.txt", false, true, WINDOWS_RULES},
        {{"docs\\*.TXT"}, "docs\\a.txt", false, true, WINDOWS_RULES},
        {{"*.jpg", "!IMG_1.JPG"}, "img_1.jpg", false, false, WINDOWS_RULES},
        {{"*.JPG"}, "x.jpg", false, false, LINUX_RULES},
    };
    for (const auto& c : cases) {
        TExclusions exclusions;
        // Set before the first pattern goes in, so the same rules are in force while patterns are
        // added and while names are matched.
        exclusions.Rules = c.Rules;
        for (const char* pattern : c.Patterns) AddExclusion(exclusions, pattern);
        std::string shown;
        // Collected just for the failure message, since several patterns decide one result
        // together.
        for (const char* pattern : c.Patterns) shown += std::string(pattern) + " ";
        EXPECT_EQ(IsExcluded(exclusions, c.Relative, c.Folder), c.Excluded)
            << shown << "| " << c.Relative << (c.Folder ? "/" : "") << (c.Rules.CaseBlind ? " (Windows)" : "");
    }
}

TEST(Exclusions, FoldersOnTheWay) {
    TExclusions exclusions;
    exclusions.Rules = LINUX_RULES;
    // With no pattern added yet, nothing is excluded.
    EXPECT_FALSE(IsExcludedPath(exclusions, "a/b"));
    for (const char* pattern : {"build/", "/docs/old", "*.o", "!keep.o"}) AddExclusion(exclusions, pattern);
    // Each folder on the way is judged as a folder, the last name as a file: build/x falls under
    // build/, but build alone does not. An excluded folder settles it for what lies below, so
    // build/keep.o stays excluded although !keep.o would take the name back, as it does for
    // src/keep.o. A folder can itself be taken back: keep.o/a is let through, obj.o/a is not.
    const struct {
        const char* Relative;
        bool Excluded;
    } cases[] = {
        {"build/x", true},  {"src/build/x/y", true}, {"build", false},     {"docs/old/a", true},
        {"docs/older/a", false}, {"x/docs/old/a", false}, {"obj.o/a", true}, {"keep.o/a", false},
        {"src/keep.o", false},   {"build/keep.o", true},  {"src/a.c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsExcludedPath(exclusions, c.Relative), c.Excluded) << c.Relative;
    // All four patterns are kept, the negated one too. BaseNamesOnly must be false with /docs/old
    // among them, as that pattern depends on more than the last name.
    EXPECT_TRUE(exclusions.Patterns.size() == 4 && !exclusions.BaseNamesOnly);
}

TEST(Exclusions, FileLinesAsGitReadsThem) {
    // A # starts a comment only at the front of the line. One CR at the end is dropped, then
    // trailing spaces, but leading ones belong to the name. A backslash keeps the space after it;
    // in the row with two backslashes the first escapes the second, so the space is unprotected
    // and goes. The escapes stay in the stored pattern, to be resolved in matching.
    const struct {
        const char* Line;
        const char* Pattern;  // nullptr: no pattern
    } cases[] = {
        {"", nullptr},         {"# a comment", nullptr}, {"\r", nullptr},    {"*.o\r", "*.o"},
        {"\\#name", "\\#name"}, {" lead", " lead"},       {"trail  ", "trail"}, {"esc\\ ", "esc\\ "},
        {"esc\\\\ ", "esc\\\\"}, {"   ", nullptr},        {"a # b", "a # b"},
    };
    for (const auto& c : cases) {
        TExclusions exclusions;
        exclusions.Rules = LINUX_RULES;
        AddExclusionLine(exclusions, c.Line);
        if (!c.Pattern) {
            EXPECT_TRUE(IsEmpty(exclusions)) << c.Line;
        } else {
            // An ASSERT, as the next line reads the first element and must not run on an empty
            // list.
            ASSERT_EQ(exclusions.Patterns.size(), 1u) << c.Line;
            EXPECT_EQ(exclusions.Patterns[0].Pattern, c.Pattern) << c.Line;
        }
    }
    // The kept escape in use: it stands for a real space at the end of the name, so the name
    // without that space does not match.
    TExclusions exclusions;
    exclusions.Rules = LINUX_RULES;
    AddExclusionLine(exclusions, "esc\\ ");
    EXPECT_TRUE(IsExcluded(exclusions, "esc "));
    EXPECT_FALSE(IsExcluded(exclusions, "esc"));
}

TEST(NameKey, AsTheFileSystemCompares) {
    // A key is the name in upper case with backslashes turned into slashes, so two names are the
    // same where their keys are equal byte for byte. Characters change one for one, but their
    // length in bytes may vary. Whatever has no such mapping passes through unchanged.
    const struct {
        const char* Name;
        const char* Key;
    } cases[] = {
        {"Photos\\IMG_1.jpg", "PHOTOS/IMG_1.JPG"}, {"caf\xc3\xa9", "CAF\xc3\x89"},
        {"\xc3\xbf", "\xc5\xb8"},                   // ÿ, Ÿ: out of Latin-1
        {"\xc3\x9f", "\xc3\x9f"},                   // ß has no one-character upper case
        {"\xcf\x83", "\xce\xa3"},                   // σ, Σ
        // Mappings that do not map back stay out, as on Windows: final
        // sigma, dotless i, long s, micro sign, a title-case digraph.
        {"\xcf\x82\xc4\xb1\xc5\xbf\xc2\xb5\xc7\x85", "\xcf\x82\xc4\xb1\xc5\xbf\xc2\xb5\xc7\x85"},
        {"\xd0\xb6\xd1\x91", "\xd0\x96\xd0\x81"},   // жё, ЖЁ
        {"\xef\xbd\x81", "\xef\xbc\xa1"},           // fullwidth a, A
        {"a\xff\xc3", "A\xff\xc3"},                 // bytes that are no UTF-8 kept
        {"\xed\xa0\x80", "\xed\xa0\x80"},           // a surrogate's bytes: no UTF-8
        {"\xf0\x90\x90\xa8", "\xf0\x90\x90\xa8"},   // outside the basic plane: as it is
    };
    for (const auto& c : cases) {
        std::string buffer;
        EXPECT_EQ(NameKey(c.Name, buffer, WINDOWS_RULES), c.Key) << c.Name;
        // The key is a name as well, and its own key is itself, so a name and its key always
        // compare as the same here.
        EXPECT_TRUE(SameName(c.Name, c.Key, WINDOWS_RULES)) << c.Name;
        // Linux compares bytes: the key is the name itself, no copy.
        const std::string_view name = c.Name;
        // Two char pointers are compared by address, so a copy with equal contents would fail.
        EXPECT_EQ(NameKey(name, buffer, LINUX_RULES).data(), name.data());
    }
    // Under Linux's rules both case and the kind of slash tell names apart.
    EXPECT_FALSE(SameName("a", "A", LINUX_RULES));
    EXPECT_FALSE(SameName("a\\b", "a/b", LINUX_RULES));
    EXPECT_FALSE(SameName("\xc3\x9f", "SS", WINDOWS_RULES));
    // Upper case is upper case: the mapping is the same done twice.
    for (char32_t c = 0; c < 0x10000; ++c) ASSERT_EQ(UpperCase(UpperCase(c)), UpperCase(c)) << uint32_t(c);
}

#ifdef _WIN32
// The mapping is the system's own over the basic plane (LCMapStringW in the
// invariant locale).
TEST(NameKey, UpperCaseAsWindows) {
    // wchar_t has 16 bits on Windows, so the counter could never reach 0x10000: it would wrap to 0
    // and the loop would not end.
    for (wchar_t c = 1; c < 0xffff; ++c) {
        wchar_t upper = 0;
        // One unit in and room for one out; the call returns the number of units written, and 0 on
        // failure.
        ASSERT_EQ(LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &c, 1, &upper, 1), 1);
        EXPECT_EQ(uint32_t(UpperCase(c)), uint32_t(upper)) << std::hex << uint32_t(c);
    }
}
#endif

}  // namespace
