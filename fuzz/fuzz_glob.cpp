// libFuzzer target, exclusion patterns: any pattern against any text ends
// soon (no backtracking blow-up: the run's -timeout), under Linux's rules
// and Windows'; a pattern without metacharacters matches only itself, a
// text with each character but / escaped matches only itself (case-blind:
// its upper case too), "**" matches everything and "*" every name.
// Input: the pattern, then the text (FuzzedDataProvider's random-length split).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzExpect.h"
#include "Glob.h"
#include "NameKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string pattern = in.ConsumeRandomLengthString(1000);
    const std::string text = in.ConsumeRemainingBytesAsString();
    constexpr TNameRules LINUX = {false, false}, WINDOWS = {true, true}, CASE_BLIND = {true, false};

    const bool match = GlobMatch(pattern, text, LINUX);
    GlobMatch(pattern, text, WINDOWS);
    if (pattern.find_first_of("*?[\\") == std::string::npos)
        Expect(match == (pattern == text), "a plain pattern matches otherwise than by equality");
    std::string literal;
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        CharacterAt(text, at, length);
        if (text[at] != '/') literal += '\\';
        literal.append(text, at, length);
    }
    Expect(GlobMatch(literal, text, LINUX), "an escaped text does not match itself");
    if (!text.empty()) Expect(!GlobMatch(literal, text + "x", LINUX), "an escaped text matches a longer one");
    std::string key;
    Expect(GlobMatch(literal, NameKey(text, key, CASE_BLIND), CASE_BLIND), "case-blind, a text does not match its upper case");
    Expect(GlobMatch("**", text, LINUX) && GlobMatch("**", text, WINDOWS), "** does not match everything");
    if (text.find_first_of("/\\") == std::string::npos) Expect(GlobMatch("*", text, WINDOWS), "* does not match a name");
    return 0;
}
