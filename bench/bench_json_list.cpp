// Reading a list of 1,000,000 entries (bench_json_list [ENTRIES] [RUNS]):
// the same entries as text lines and as stamped JSON records, split into
// lines from memory as the list reader hands them over, then parsed, each
// form in turn in every run. Prints each one's median time and spread, and
// the median ratio of the pairs to the text list.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Json.h"
#include "JsonList.h"
#include "ListFormat.h"

namespace {

constexpr size_t DIGEST_LENGTH = 40;

// Names as `tiger160sum -r` of a tree of folders of 1,000 files writes them.
std::string MakeName(size_t i) {
    char name[64];
    std::snprintf(name, sizeof name, "small-tree/d%03zu/f%04zu", i / 1000, i % 1000);
    return name;
}

std::string MakeDigest(std::mt19937_64& random) {
    static const char HEX[] = "0123456789abcdef";
    std::string digest(DIGEST_LENGTH, '0');
    for (char& c : digest) c = HEX[random() & 15];
    return digest;
}

// Each line to `parse` as the list reader gives it: copied out of the
// buffer into a string of its own, without its newline.
template <typename TParse>
double TimeLines(const std::string& list, TParse parse, size_t& entries) {
    const auto start = std::chrono::steady_clock::now();
    std::string line;
    entries = 0;
    for (size_t at = 0; at < list.size();) {
        const char* end = static_cast<const char*>(std::memchr(list.data() + at, '\n', list.size() - at));
        const size_t next = end ? size_t(end - list.data()) : list.size();
        line.assign(list, at, next - at);
        if (parse(line)) ++entries;
        at = next + 1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Show(const char* what, std::vector<double> seconds, const std::vector<double>& ratios) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("| %s | %.1f (%.1f–%.1f) | %.2f (%.2f–%.2f) |\n", what, Median(seconds) * 1000, seconds.front() * 1000,
                seconds.back() * 1000, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 10)) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::mt19937_64 random(1);
    std::string text, json;
    TListForm form;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = MakeName(i), digest = MakeDigest(random);
        text += FormatListLine(form, digest, name) + '\n';
        const TRecordStamp stamp{4096, 1767312000 + int64_t(i % 86400), uint32_t(random() % 1000000000)};
        json += FormatJsonRecord({name, "OK", digest, {}, nullptr, {}, &stamp});
    }

    std::vector<double> textTimes, recordTimes, recordRatios;
    for (int run = 0; run < runs; ++run) {
        size_t textEntries = 0, recordEntries = 0;
        std::string name, digest;
        const double t = TimeLines(text, [&](std::string& line) {
            TLineForm lineForm = FORM_UNDECIDED;
            return ParseListEntry(line, '\n', DIGEST_LENGTH, lineForm, name, digest) == LINE_DIGEST;
        }, textEntries);
        TJsonListEntry record;
        TRecordFault fault;
        const double r = TimeLines(json, [&](std::string& line) {
            return ParseJsonListRecord(line, DIGEST_LENGTH, record, fault) == LINE_DIGEST;
        }, recordEntries);
        if (textEntries != count || recordEntries != count) {
            std::fprintf(stderr, "bench_json_list: %zu, %zu entries read of %zu\n", textEntries, recordEntries,
                         count);
            return 1;
        }
        textTimes.push_back(t);
        recordTimes.push_back(r);
        recordRatios.push_back(r / t);
    }
    std::printf("%zu entries: text list %.1f MB, JSON Lines list %.1f MB; median of %d runs (spread)\n\n", count,
                double(text.size()) / 1e6, double(json.size()) / 1e6, runs);
    std::printf("| reader | ms | ratio to text |\n|---|---|---|\n");
    const std::vector<double> ones(textTimes.size(), 1.0);
    Show("text lines (ParseListEntry)", textTimes, ones);
    Show("JSON records (ParseJsonListRecord, events)", recordTimes, recordRatios);
    return 0;
}
