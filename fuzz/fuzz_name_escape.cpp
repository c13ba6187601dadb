// libFuzzer target, names escaped for list lines and shown in check-mode
// results: for any bytes, EscapeName leaves no newline or carriage return
// raw, says whether it escaped anything, and Unescape gives the name back;
// DisplayName shows a name without a newline or carriage return as it is,
// and one with either escaped after a backslash, never raw (a newline would
// start a result line of its own, a carriage return overwrite it on a terminal). Names in JSON output: fuzz_json_name.cpp.
#include <string>

#include "FuzzExpect.h"
#include "NameText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);

    std::string escaped, back;
    const bool any = EscapeName(name, escaped);
    Expect(escaped.find_first_of("\n\r") == std::string::npos, "a newline or carriage return escaped raw");
    Expect(any == (name.find_first_of("\\\n\r") != std::string::npos), "EscapeName says otherwise than it did");
    Expect(Unescape(escaped, back) && back == name, "Unescape does not give the name back");

    const std::string shown = DisplayName(name);
    Expect(shown.find_first_of("\n\r") == std::string::npos, "a raw newline or carriage return in a result line");
    if (name.find_first_of("\n\r") == std::string::npos) {
        Expect(shown == name, "a name without a newline or carriage return shown otherwise");
    } else {
        Expect(shown.size() > 0 && shown[0] == '\\' && Unescape(shown.substr(1), back) && back == name,
               "an escaped name shown in a form that does not read back");
    }
    return 0;
}
