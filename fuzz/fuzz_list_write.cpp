// libFuzzer target, the list writer then the reader: a digest line as
// tiger160sum writes it, read back as check mode reads it, gives the same
// digest and name, for every name (any bytes but NUL, which no name holds) in
// plain, marked, tagged and -z lines. The one-line list reads as UTF-8 text
// whose entries end as written, and in UTF-16 it is refused. The list of the
// name's pieces between \x01 bytes, as a file, reads back as written: NUL-ended
// for -z (unless a name holds a newline and then a line that reads as an
// entry of its own), else lines.
// Input: a flag byte, 20 digest bytes, then the name.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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

// Whether a line holds, after a newline, a line that reads as an entry.
bool HoldsEntryLine(const std::string& line, size_t digestLength) {
    std::string name, digest;
    for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) {
        std::string piece = line.substr(at + 1, line.find('\n', at + 1) - at - 1);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        TLineForm form = FORM_UNDECIDED;
        if (ParseCheckLine(piece, digestLength, form, name, digest) == LINE_DIGEST) return true;
    }
    return false;
}

void CheckList(const TListForm& written, const std::string& digest, const std::string& names) {
    std::vector<std::string> pieces, lines;
    std::string list;
    bool doubtful = false;
    const char end = written.Zero ? '\0' : '\n';
    for (size_t at = 0; at <= names.size();) {
        const size_t next = std::min(names.find('\x01', at), names.size());
        if (next > at) {
            pieces.push_back(names.substr(at, next - at));
            lines.push_back(FormatListLine(written, digest, pieces.back()));
            doubtful = doubtful || HoldsEntryLine(lines.back(), digest.size());
            list += lines.back() + end;
        }
        at = next + 1;
    }
    if (pieces.empty()) return;
    const TEntryEnds ends = DecideEntryEnds(list.data(), list.size(), true, digest.size());
    if (written.Zero && doubtful) return;
    Expect(ends == (written.Zero ? ENDS_NUL : ENDS_NEWLINE), "a written list's entries read as ending otherwise");
    TLineForm form = FORM_UNDECIDED;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string entry = lines[i], readName, readDigest;
        Expect(ParseListEntry(entry, end, digest.size(), form, readName, readDigest) == LINE_DIGEST,
               "an entry of a written list is not read");
        Expect(readName == pieces[i] && readDigest == digest, "an entry of a written list reads back otherwise");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    TListForm written;
    written.Tagged = flags & 1;
    written.Binary = flags & 2;
    written.Zero = flags & 4;
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(20);
    bytes.resize(20);
    const std::string digest = Hex(bytes, flags & 8);
    const std::string name = in.ConsumeRemainingBytesAsString();
    if (name.empty() || name.find('\0') != std::string::npos) return 0;

    const std::string line = FormatListLine(written, digest, name);
    const char end = written.Zero ? '\0' : '\n';
    Expect(line.find(end) == std::string::npos, "the line holds the byte that ends it");
    const std::string list = line + end;
    Expect(DetectListEncoding(list.data(), list.size()) == LIST_UTF8, "a written list is taken for UTF-16 or a BOM");
    // A -z list whose first name holds a newline reads as lines, as sha1sum reads it.
    if (!(written.Zero && line.find('\n') != std::string::npos))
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

    CheckList(written, digest, name);

    bool ascii = true;
    for (const char c : list) ascii = ascii && c > 0 && c < 0x7f;
    if (ascii && !written.Zero) {
        for (const bool bigEndian : {false, true}) {
            const std::string wide = Utf16(list, bigEndian);
            Expect(DetectListEncoding(wide.data(), wide.size()) == LIST_UTF16, "a UTF-16 list is not refused");
        }
    }
    return 0;
}
