// libFuzzer target, the list reader then the writer: any bytes as a list,
// taken entry by entry as check mode takes a file (encoding, how entries end,
// the form the first untagged line decides). A digest entry's digest is hex
// of the length asked; its name is not empty and holds no NUL, and, in a list
// of lines, no newline unless the line was escaped; and the line the writer
// makes of them reads back the same.
#include <cstring>
#include <string>

#include "FuzzExpect.h"
#include "ListFormat.h"

namespace {

constexpr size_t DIGEST_LENGTH = 40;

bool IsHexText(const std::string& text) {
    for (const char c : text)
        if (c == '\0' || !std::strchr("0123456789abcdefABCDEF", c)) return false;
    return true;
}

void CheckEntry(const std::string& entry, char end, TLineForm& form) {
    std::string parsed = entry, name, digest;
    if (ParseListEntry(parsed, end, DIGEST_LENGTH, form, name, digest) != LINE_DIGEST) return;
    Expect(digest.size() == DIGEST_LENGTH && IsHexText(digest), "a digest that is not hex of its length");
    Expect(!name.empty(), "an empty name");
    Expect(name.find('\0') == std::string::npos, "a name holding a NUL");
    if (end == '\n') {
        const size_t first = entry.find_first_not_of(" \t");
        if (entry[first] != '\\')
            Expect(name.find('\n') == std::string::npos, "a newline in a name from a line not escaped");
    }

    // Written again, in each form, for a list that ends entries the same way.
    TListForm written;
    written.Zero = end == '\0';
    for (const int style : {0, 1, 2}) {
        written.Tagged = style == 2;
        written.Binary = style == 1;
        std::string line = FormatListLine(written, digest, name), again, againDigest;
        TLineForm fresh = FORM_UNDECIDED;
        Expect(ParseListEntry(line, end, DIGEST_LENGTH, fresh, again, againDigest) == LINE_DIGEST,
               "the writer's line for a read entry is not read");
        Expect(again == name && againDigest == digest, "the writer's line for a read entry reads back otherwise");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* list = reinterpret_cast<const char*>(data);
    const TListEncoding encoding = DetectListEncoding(list, size);
    if (encoding == LIST_UTF16) return 0;
    const size_t begin = encoding == LIST_UTF8_BOM ? 3 : 0;
    // As a regular file is read (in doubt: lines); a prefix of it decides too.
    const TEntryEnds ends = DecideEntryEnds(list + begin, size - begin, true, DIGEST_LENGTH);
    (void)DecideEntryEnds(list + begin, (size - begin) / 2, false, DIGEST_LENGTH);
    const char end = ends == ENDS_NUL ? '\0' : '\n';
    TLineForm form = FORM_UNDECIDED;
    for (size_t at = begin; at < size;) {
        const char* found = static_cast<const char*>(std::memchr(list + at, end, size - at));
        const size_t n = found ? size_t(found - (list + at)) : size - at;
        CheckEntry(std::string(list + at, n), end, form);
        at += n + 1;
    }
    return 0;
}
