// End to end on one large file in the page cache: GetHash through the
// plug-in loaded as a host loads it, libtiger160-core's Tiger160HashOpenFile
// on the file opened here, tiger160sum and `rhash --tiger` as whole
// processes, our engine on the same bytes in memory (the gaps are the cost
// of reading), and the same 4,096-byte read() calls alone, without hashing.
//   bench_e2e --file=PATH --plugin=PATH --host=PATH [--reps=3] [--data=PATH]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "PluginLoader.h"
#include "tiger160.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// rhash prints each 8-byte word of the digest in reverse byte order.
std::string RhashToOurs(const std::string& hex) {
    std::string out;
    for (size_t w = 0; w + 16 <= hex.size(); w += 16) {
        for (int k = 7; k >= 0; --k) out += hex.substr(w + 2 * size_t(k), 2);
    }
    return out;
}

// The reads GetHash makes, without hashing: 4,096-byte read() calls into a
// page-aligned buffer up to the end of the file.
void ReadOnly(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    alignas(4096) static uint8_t buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

// The first word of a command's first line of output; aborts if it fails.
std::string FirstWord(const std::string& command) {
    std::FILE* p = popen(command.c_str(), "r");
    char line[256] = {};
    if (!p || !std::fgets(line, sizeof line, p)) std::abort();
    pclose(p);
    return std::string(line, std::strcspn(line, " \n"));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string file = ArgValue(argc, argv, "file", "");
    const std::string pluginPath = ArgValue(argc, argv, "plugin", DefaultPluginPath());
    const int reps = std::stoi(ArgValue(argc, argv, "reps", "3"));
    const std::string dataPath = ArgValue(argc, argv, "data", "");
    const std::string hostPath = ArgValue(argc, argv, "host", "tiger160sum");

    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
        uint8_t chunk[1 << 16];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "usage: bench_e2e --file=PATH --plugin=PATH (file must exist, not empty)\n");
        return 2;
    }
    TPlugin plugin;
    std::string error;
    if (!LoadPlugin(pluginPath, plugin, error)) {
        std::fprintf(stderr, "%s: %s\n", pluginPath.c_str(), error.c_str());
        return 1;
    }

    // The four take turns, so load changes on a shared machine hit all alike.
    char ours[48] = {};
    std::string rhashOut;
    uint8_t digest[24];
    char fromReader[TIGER160_TEXT_SIZE] = {};
    std::string hostOut;
    std::vector<double> getHashTimes, readerTimes, aheadTimes, hostTimes, rhashTimes, memoryTimes, readTimes;
    for (int r = 0; r < reps; ++r) {
        auto start = Clock::now();
        if (plugin.GetHash(file.c_str(), ours, 40) != 40) std::abort();
        getHashTimes.push_back(Seconds(start));

        start = Clock::now();
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || Tiger160HashOpenFile(TIGER160_ALG_TIGER160, fd, 0, fromReader, sizeof fromReader) != TIGER160_OK) {
            std::abort();
        }
        close(fd);
        readerTimes.push_back(Seconds(start));

        start = Clock::now();
        const int aheadFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        char fromAhead[TIGER160_TEXT_SIZE] = {};
        if (aheadFd < 0 || Tiger160HashOpenFile(TIGER160_ALG_TIGER160, aheadFd, TIGER160_READ_AHEAD, fromAhead,
                                                sizeof fromAhead) != TIGER160_OK ||
            std::strcmp(fromAhead, fromReader) != 0) {
            std::abort();
        }
        close(aheadFd);
        aheadTimes.push_back(Seconds(start));

        start = Clock::now();
        hostOut = FirstWord("'" + hostPath + "' '" + file + "'");
        hostTimes.push_back(Seconds(start));

        start = Clock::now();
        rhashOut = FirstWord("rhash --tiger '" + file + "'");
        rhashTimes.push_back(Seconds(start));

        start = Clock::now();
        HashWithEngine(bytes.data(), bytes.size(), digest);
        memoryTimes.push_back(Seconds(start));

        start = Clock::now();
        ReadOnly(file);
        readTimes.push_back(Seconds(start));
    }
    const double getHash = Median(getHashTimes), reader = Median(readerTimes), ahead = Median(aheadTimes),
                 host = Median(hostTimes),
                 rhash = Median(rhashTimes), memory = Median(memoryTimes), reads = Median(readTimes);
    UnloadPlugin(plugin);

    if (RhashToOurs(rhashOut).substr(0, 40) != ours || fromReader != std::string(ours) || hostOut != ours) {
        std::fprintf(stderr, "digests differ: GetHash %s, Tiger160HashOpenFile %s, tiger160sum %s, rhash %s\n", ours,
                     fromReader, hostOut.c_str(), rhashOut.c_str());
        return 1;
    }
    const size_t size = bytes.size();
    std::vector<TBenchResult> results = {
        {"GetHash via the loaded plug-in, cached file", true, size, getHash},
        {"Tiger160HashOpenFile, cached file", true, size, reader},
        {"Tiger160HashOpenFile with read-ahead, cached file", true, size, ahead},
        {"tiger160sum, cached file (whole process)", true, size, host},
        {"rhash --tiger, cached file (whole process)", false, size, rhash},
        {"tiger160 engine, same bytes in memory", true, size, memory},
    };
    const double ghz = MeasureCoreGHz();
    PrintTable(stdout, std::string("End to end, ") + BenchTargetName() + ", median of " + std::to_string(reps), results,
               ghz);
    std::printf("\nGetHash / rhash = %.2f×, GetHash / in memory = %.2f (reading costs %.1f %%)\n", rhash / getHash,
                memory / getHash, 100.0 * (getHash - memory) / getHash);
    std::printf("Tiger160HashOpenFile / in memory = %.3f (read-ahead %.3f), tiger160sum / in memory = %.3f,"
                " tiger160sum / rhash = %.2f×\n",
                memory / reader, memory / ahead, memory / host, rhash / host);
    const double us = 1e6 * 4096 / double(bytes.size());  // seconds per message to µs per chunk
    std::printf("Per 4,096-byte chunk: GetHash %.2f µs = engine %.2f µs + reading %.2f µs; the same read() calls"
                " alone %.2f µs.\n",
                getHash * us, memory * us, (getHash - memory) * us, reads * us);
    if (!dataPath.empty()) WriteDataLines(dataPath, "e2e", results);
    return 0;
}
