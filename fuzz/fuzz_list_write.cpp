// libFuzzer target, the list writer then the reader: a digest line as
// tiger160sum writes it, read back as check mode reads it, gives the same
// digest and name, for every name (any bytes but NUL, which no name holds) in
// plain, marked, tagged and -z lines. The one-line list reads as UTF-8 text
// whose entries end as written, and in UTF-16 it is refused.
// Input: a flag byte, 20 digest bytes, then the name.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzExpect.h"
#include "ListFormat.h"

namespace {

std::string Hex(const std::vector<uint8_t>& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Utf16(const std::string& text, bool bigEndian) {
    std::string wide;
    for (const char c : text) {
        wide += bigEndian ? '\0' : c;
        wide += bigEndian ? c : '\0';
    }
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    TOptions options;
    options.Tag = flags & 1;
    options.Binary = flags & 2;
    options.Zero = flags & 4;
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(20);
    bytes.resize(20);
    const std::string digest = Hex(bytes, flags & 8);
    const std::string name = in.ConsumeRemainingBytesAsString();
    if (name.empty() || name.find('\0') != std::string::npos) return 0;

    const std::string line = FormatDigestLine(options, digest, name);
    const char end = options.Zero ? '\0' : '\n';
    Expect(line.find(end) == std::string::npos, "the line holds the byte that ends it");
    const std::string list = line + end;
    Expect(DetectListEncoding(list.data(), list.size()) == LIST_UTF8, "a written list is taken for UTF-16 or a BOM");
    // A -z list whose first name holds a newline reads as lines, as sha1sum reads it.
    if (!(options.Zero && line.find('\n') != std::string::npos))
        Expect(ListEntryEnd(list.data(), list.size()) == end, "the list's entries end otherwise than written");

    // As the list's first line, and after marked lines (all the tool writes).
    for (const TLineForm form : {FORM_UNDECIDED, FORM_MARKED}) {
        TLineForm readForm = form;
        std::string entry = line, readName, readDigest;
        Expect(ParseListEntry(entry, end, digest.size(), readForm, readName, readDigest) == LINE_DIGEST,
               "a written line is not read as a digest line");
        Expect(readDigest == digest, "a written line reads back another digest");
        Expect(readName == name, "a written line reads back another name");
    }

    bool ascii = true;
    for (const char c : list) ascii = ascii && c > 0 && c < 0x7f;
    if (ascii && !options.Zero) {
        for (const bool bigEndian : {false, true}) {
            const std::string wide = Utf16(list, bigEndian);
            Expect(DetectListEncoding(wide.data(), wide.size()) == LIST_UTF16, "a UTF-16 list is not refused");
        }
    }
    return 0;
}
