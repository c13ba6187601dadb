// tiger160.dll timed under wine: GetHash through LoadLibraryA/GetProcAddress
// (as a host calls it) on cached files of each benchmark size, beside the
// engine linked into this program with the DLL's compiler flags on the same
// bytes in memory. --peers=FILE adds the peers' rows of the Linux run of the
// same word size (data lines: 32-bit for the 32-bit DLL, x86-64 for the
// 64-bit one), so the table shows the ratio to them. After the table, the
// time of one 4,096-byte chunk split into hashing and reading, beside the
// same ReadFile calls alone, and the fixed cost of a call.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BenchCommon.h"
#include "PluginLoader.h"

namespace {

#if defined(_WIN64)
constexpr char PEERS_TARGET[] = " (x86-64 Linux)";
constexpr char TITLE[] = "64-bit Windows DLL under wine64";
constexpr char DATA_TARGET[] = "wine64";
#else
constexpr char PEERS_TARGET[] = " (i386 Linux)";
constexpr char TITLE[] = "32-bit Windows DLL under wine";
constexpr char DATA_TARGET[] = "wine";
#endif

struct TFileCall {
    TPlugin* Plugin;
    std::string Path;
};

void HashFile(const uint8_t*, size_t, void* state) {
    auto* call = static_cast<TFileCall*>(state);
    char digest[48];
    if (call->Plugin->GetHash(call->Path.c_str(), digest, sizeof digest - 1) != 40) std::abort();
}

// The reads GetHash makes, without hashing: one opening, 4,096-byte ReadFile
// calls into a page-aligned buffer up to the end, the close.
void ReadOnly(const uint8_t*, size_t, void* state) {
    const auto* call = static_cast<TFileCall*>(state);
    const HANDLE h = CreateFileA(call->Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) std::abort();
    alignas(4096) static uint8_t buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    CloseHandle(h);
}

void HashMemory(const uint8_t* data, size_t size, void*) {
    uint8_t digest[24];
    HashWithEngine(data, size, digest);
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = std::stoi(ArgValue(argc, argv, "reps", "7"));
    const double batch = std::stod(ArgValue(argc, argv, "batch-ms", "100")) / 1000;
    const std::string dir = ArgValue(argc, argv, "dir", ".");
    const std::string dataPath = ArgValue(argc, argv, "data", "");
    const std::string peersPath = ArgValue(argc, argv, "peers", "");

    TPlugin plugin;
    std::string error;
    if (!LoadPlugin(DefaultPluginPath(), plugin, error)) {
        std::fprintf(stderr, "%s: %s\n", DefaultPluginPath().c_str(), error.c_str());
        return 1;
    }
    std::vector<TBenchResult> results;
    double fileTime = 0, memoryTime = 0, readTime = 0, smallFile = 0, smallMemory = 0;
    for (size_t size : BenchSizes()) {
        TFileCall call = {&plugin, dir + "\\tiger160_bench_" + std::to_string(size) + ".bin"};
        if (!WriteFile(call.Path, BenchData(size), size)) {
            std::fprintf(stderr, "cannot write %s\n", call.Path.c_str());
            return 1;
        }
        // The plug-in's digest must be the engine's.
        char text[48] = {};
        uint8_t digest[24];
        HashWithEngine(BenchData(size), size, digest);
        char expected[41];
        for (int i = 0; i < 20; ++i) std::snprintf(expected + 2 * i, 3, "%02x", digest[i]);
        if (plugin.GetHash(call.Path.c_str(), text, 40) != 40 || std::strcmp(text, expected) != 0) {
            std::fprintf(stderr, "GetHash digest differs on %zu bytes\n", size);
            return 1;
        }
        const std::vector<double> t =
            TimeInterleaved({{HashFile, &call}, {HashMemory, nullptr}, {ReadOnly, &call}}, size, reps, batch);
        const double file = t[0], memory = t[1];
        if (size == BenchSizes().front()) smallFile = file, smallMemory = memory;
        fileTime = file, memoryTime = memory, readTime = t[2];  // the largest size is kept
        results.push_back({"tiger160.dll GetHash, cached file", true, size, file});
        results.push_back({"engine in memory, same flags as the DLL", true, size, memory});
        std::remove(call.Path.c_str());
        std::printf("%10zu B  GetHash %9.1f MB/s  in memory %9.1f MB/s\n", size, double(size) / file / 1e6,
                    double(size) / memory / 1e6);
    }
    UnloadPlugin(plugin);
    for (TBenchResult& peer : ReadDataLines(peersPath)) {
        if (peer.Ours) continue;
        peer.Impl += PEERS_TARGET;
        results.push_back(peer);
    }
    const double ghz = MeasureCoreGHz();
    char title[200];
    std::snprintf(title, sizeof title, "%s, own harness, median of %d, core clock %.2f GHz", TITLE, reps, ghz);
    PrintTable(stdout, title, results, ghz);
    const double chunks = double(BenchSizes().back()) / 4096, us = 1e6 / chunks;
    std::printf("\nPer 4,096-byte chunk of the %zu MiB file: GetHash %.2f µs = engine %.2f µs + reading %.2f µs;"
                " the same ReadFile calls alone %.2f µs. Fixed cost of a call (two openings, %zu-byte file): %.0f µs.\n",
                BenchSizes().back() >> 20, fileTime * us, memoryTime * us, (fileTime - memoryTime) * us,
                readTime * us, BenchSizes().front(), (smallFile - smallMemory) * 1e6);
    if (!dataPath.empty()) WriteDataLines(dataPath, DATA_TARGET, results);
    return 0;
}
