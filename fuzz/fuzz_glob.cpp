// libFuzzer target, exclusion patterns: any pattern against any text ends
// soon (no backtracking blow-up: the run's -timeout), a pattern without
// metacharacters matches only itself, a text with each character escaped
// matches only itself, and "*" matches everything.
// Input: the pattern, then the text (FuzzedDataProvider's random-length split).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzExpect.h"
#include "Glob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string pattern = in.ConsumeRandomLengthString(1000);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const bool match = GlobMatch(pattern, text);
    if (pattern.find_first_of("*?[\\") == std::string::npos)
        Expect(match == (pattern == text), "a plain pattern matches otherwise than by equality");
    std::string literal;
    for (const char c : text) literal += std::string("\\") + c;
    Expect(GlobMatch(literal, text), "an escaped text does not match itself");
    if (!text.empty()) Expect(!GlobMatch(literal, text + "x"), "an escaped text matches a longer one");
    Expect(GlobMatch("*", text), "* does not match everything");
    return 0;
}
