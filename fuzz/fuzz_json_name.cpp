// libFuzzer target, names as --json writes them: for any bytes, the
// "name" member is valid UTF-8 holding no raw C0 control or DEL, and a
// reader taking "name_base64" where it is present and "name" otherwise gets
// the name's bytes back. A name that is valid UTF-8 needs no base64, and its
// string literal decodes to it.
#include <string>
#include <string_view>

#include "FuzzExpect.h"
#include "Json.h"

namespace {

// What follows `key` at `at`, decoded; false when it is not there.
bool Member(std::string_view object, size_t& at, std::string_view key, std::string& value) {
    if (object.compare(at, key.size(), key) != 0) return false;
    size_t used = 0;
    if (!JsonDecodeString(object.substr(at + key.size()), value, used)) return false;
    at += key.size() + used;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::string object;
    AppendJsonName(object, "name", name);
    Expect(IsValidUtf8(object), "a JSON name that is not UTF-8");
    for (const char c : object) Expect(c >= 0x20 || c < 0, "a raw control character in JSON");
    Expect(object.find('\x7f') == std::string::npos, "a raw DEL in JSON");

    size_t at = 0;
    std::string shown, base64, bytes;
    Expect(Member(object, at, "\"name\":", shown), "no readable \"name\"");
    if (at == object.size()) {
        Expect(shown == name, "\"name\" decodes to other bytes");
    } else {
        Expect(Member(object, at, ",\"name_base64\":", base64) && at == object.size(), "no readable \"name_base64\"");
        Expect(!IsValidUtf8(name), "base64 for a name that is UTF-8");
        Expect(Base64Decode(base64, bytes) && bytes == name, "\"name_base64\" decodes to other bytes");
    }
    return 0;
}
