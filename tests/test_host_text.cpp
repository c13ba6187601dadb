// The host's pure text functions: JSON names and exclusion patterns.
#include <gtest/gtest.h>

#include <random>
#include <string>

#ifndef _WIN32
#include <fnmatch.h>
#endif

#include "Glob.h"
#include "Json.h"

namespace {

// A name back from what AppendJsonName wrote: key_base64 where present.
std::string DecodedName(const std::string& object) {
    const std::string key = "\"name\":";
    // The checks here are EXPECT, not ASSERT, because gtest's fatal assertions return without a
    // value and so can't be used in a function returning a string. A mismatch is recorded, and
    // decoding carries on.
    EXPECT_EQ(object.compare(0, key.size(), key), 0) << object;
    std::string name;
    size_t used = 0;
    // `used` receives the length of the literal including both quotes, so what follows it in
    // `object` is either nothing or the base64 member.
    EXPECT_TRUE(JsonDecodeString(std::string_view(object).substr(key.size()), name, used)) << object;
    const std::string rest = object.substr(key.size() + used);
    // With no base64 member the text has to be exact. When there is one, the text holds
    // replacement characters for the bad bytes, and only the base64 gives the original bytes back.
    if (rest.empty()) return name;
    const std::string base64Key = ",\"name_base64\":";
    EXPECT_EQ(rest.compare(0, base64Key.size(), base64Key), 0) << object;
    std::string bytes, base64;
    EXPECT_TRUE(JsonDecodeString(std::string_view(rest).substr(base64Key.size()), base64, used));
    EXPECT_TRUE(Base64Decode(base64, bytes)) << base64;
    return bytes;
}

// Gives the bare member without braces, which is the form DecodedName expects to start at the key.
std::string JsonName(const std::string& name) {
    std::string out;
    AppendJsonName(out, "name", name);
    return out;
}

TEST(JsonName, EncodesAsExpected) {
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
    for (const auto& c : cases) {
        EXPECT_EQ(JsonName(c.Name), c.Json);
        // The round trip also guards the table itself: "a\xff" is bytes 61 ff, which are "Yf8=" in
        // base64, and they must come back although the text shows U+FFFD.
        EXPECT_EQ(DecodedName(JsonName(c.Name)), c.Name);
    }
}

TEST(JsonName, EveryByteStringComesBack) {
    // The fixed seed makes each run draw the same names, so a failure can be reproduced.
    std::mt19937 random(19);
    for (int round = 0; round < 20000; ++round) {
        std::string name(random() % 12, '\0');
        // Bytes from a few classes, so that valid multibyte sequences occur too.
        static const unsigned char PICKS[] = {0x00, 0x0a, 0x5c, 0x22, 'a',  0x7f, 0x80, 0xbf,
                                              0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xed, 0xf0, 0xf4, 0xff};
        // About half the bytes come from PICKS and the rest from the whole range 0 to 255. Uniform
        // bytes alone would seldom form sequences such as e2 82 ac.
        for (char& c : name) c = char(random() % 2 ? PICKS[random() % sizeof PICKS] : random() % 256);
        const std::string json = JsonName(name);
        ASSERT_EQ(DecodedName(json), name) << json;
        // The text part alone is always valid UTF-8, as JSON needs.
        ASSERT_TRUE(IsValidUtf8(json)) << json;
    }
}

TEST(JsonRecord, MembersWhereSet) {
    // Empty members and a null `from` are left out of the record entirely, not written as empty
    // strings.
    EXPECT_EQ(FormatJsonRecord({"a", "OK", "ab12", {}, nullptr, {}}), "{\"name\":\"a\",\"status\":\"OK\",\"digest\":\"ab12\"}\n");
    const std::string from = "old\xff";
    // `from` is passed by address and follows the same rule as the name: its invalid byte adds a
    // from_base64 member.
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
    // digits, a lone low surrogate, a lone high one, a high one followed by an ordinary character,
    // a raw control character, and invalid UTF-8.
    for (const char* bad : {"", "\"abc", "abc\"", "\"\\x\"", "\"\\u12\"", "\"\\udc00\"", "\"\\ud800\"",
                            "\"\\ud800\\u0041\"", "\"\x01\"", "\"\xff\""})
        EXPECT_FALSE(JsonDecodeString(bad, out, used)) << bad;
    ASSERT_TRUE(JsonDecodeString(R"("\ud83d\ude00\/\u00e9" tail)", out, used));
    EXPECT_EQ(out, "\xf0\x9f\x98\x80/\xc3\xa9");
    EXPECT_EQ(used, 22u);
}

TEST(Base64, RoundTripAndRefusals) {
    // Lengths 0 to 6 cover each remainder modulo 3, hence each amount of padding.
    for (const std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        std::string back;
        ASSERT_TRUE(Base64Decode(Base64Encode(bytes), back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    std::string out;
    // "Zh==" is refused because h is 33, binary 100001, whose low four bits belong to no byte;
    // only "Zg==" spells "f".
    for (const char* bad : {"Zg", "Zg=", "Zh==", "Z===", "Zg==Zg==", "Zm9v!mFy", "=Zg="})
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
}

// A ] placed first in a bracket and a - placed last are literals, a [ that is never closed stands
// for itself, and a leading dot gets no special treatment. A pattern ending in a lone backslash
// doesn't match that backslash.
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
    };
    for (const auto& c : cases) EXPECT_EQ(GlobMatch(c.Pattern, c.Text), c.Match) << c.Pattern << " " << c.Text;
}

#ifndef _WIN32
// Well-formed patterns match as the C library's fnmatch(3) matches them
// (malformed brackets differ: here a [ without its ] is a literal).
TEST(Glob, AgreesWithTheCLibrary) {
    // Each unit is complete in itself, so joining them in any order can't leave a bracket open,
    // where the two matchers differ.
    static const char* const UNITS[] = {"a",    "b",     "*",     "?",     "\\*",  "\\[",         "-",
                                        ":",    "!",     "[ab]",  "[!a]",  "[^b]", "[a-c]",       "[]a]",
                                        "[!]]", "[a-]",  "[-a]",  "[\\]]", "[*]",  "[[:digit:]]", "[![:alpha:]]"};
    static const char TEXT[] = "ab[]!-\\:1*?c";
    std::mt19937 random(19);
    for (int round = 0; round < 200000; ++round) {
        std::string pattern, text;
        for (auto i = random() % 6; i > 0; --i) pattern += UNITS[random() % std::size(UNITS)];
        // The -1 keeps the terminating NUL out of the text; fnmatch would stop there while
        // GlobMatch sees the whole string.
        for (auto i = random() % 6; i > 0; --i) text += TEXT[random() % (sizeof TEXT - 1)];
        ASSERT_EQ(GlobMatch(pattern, text), fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
            << "pattern " << pattern << " text " << text;
    }
}
#endif

TEST(Exclusions, BaseNamesAndRelativePaths) {
    TExclusions exclusions;
    EXPECT_TRUE(IsEmpty(exclusions));
    for (const char* pattern : {"*.o", ".git", "build/*", "/docs/old/", "a/*/c"}) AddExclusion(exclusions, pattern);
    const struct {
        const char* Relative;
        bool Excluded;
    } cases[] = {
        {"x.o", true},          {"deep/er/x.o", true}, {"x.oo", false},     {".git", true},
        {"sub/.git", true},     {"build", false},      {"build/x", true},   {"sub/build/x", false},
        {"build/x/y", false},   {"docs/old", true},    {"docs/older", false}, {"a/b/c", true},
        {"a/b/d/c", false},     {"a/bc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsExcluded(exclusions, c.Relative), c.Excluded) << c.Relative;
}

}  // namespace
