// tiger160sum: prints or checks the Tiger/160 digests of files, each opened
// once and read to its end by libtiger160-core; with --plugin, regular files
// go to a hash plug-in loaded at run time through its two exports, Init and
// GetHash, as any host calls them.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "Audit.h"
#include "Check.h"
#include "Hash.h"
#include "NameText.h"
#include "Options.h"
#include "Operands.h"
#include "Output.h"
#include "Platform.h"
#include "PluginLoader.h"
#include "HashJob.h"
#include "Update.h"

#ifdef _WIN32
#include <vector>

#include "WidePath.h"

// The C run-time expands no wildcards: it would expand them in options'
// arguments too (--exclude *.tmp) and take a match for an option. The
// operands' wildcards are expanded once the options are parsed.
extern "C" int _dowildcard;
int _dowildcard = 0;
#endif

namespace {

// Digest texts longer than this are no digest a host would show.
constexpr int32_t MAX_DIGEST_LENGTH = 1024;

bool OpenPlugin(const std::string& path, THasher& hasher) {
    std::string error;
    if (!LoadPlugin(path, hasher.Plugin, error)) {
        Report(nullptr, QuoteName(path) + ": " + error);
        return false;
    }
    char name[64] = {};
    hasher.Length = hasher.Plugin.Init(name, int32_t(sizeof name - 1));
    if (hasher.Length <= 0 || hasher.Length > MAX_DIGEST_LENGTH) {
        Report(nullptr, QuoteName(path) + ": plug-in reports an unusable digest length " +
                            std::to_string(hasher.Length));
        UnloadPlugin(hasher.Plugin);
        return false;
    }
    hasher.Tiger160 = std::string(name) == "Tiger160" && hasher.Length == 40;
    return true;
}

int Run(int argc, char** argv) {
    OutputStart();
    TOptions options;
    switch (ParseOptions(argc, argv, options)) {
        case PARSE_EXIT_OK: return FlushOut(nullptr) ? 0 : 1;
        case PARSE_USAGE_ERROR: return 2;
        case PARSE_RUN: break;
    }
    IgnoreBrokenPipeSignal();

    THasher hasher;
    if (!options.PluginPath.empty() && !OpenPlugin(options.PluginPath, hasher)) return 1;

    bool usage = false, replaces = false;
    TFileId replaced;
    if (!OutputToFile(options.Output, ListsRead(options), usage, replaced, replaces)) {
        UnloadPlugin(hasher.Plugin);
        return usage ? 2 : 1;
    }
    OutputCrlf(options.Crlf);

    hasher.Processors = AvailableProcessors();
    const unsigned threads = options.Jobs > 0 ? options.Jobs : DefaultJobs(hasher.Processors);
    // --status asks for no output at all: no progress line either; and none
    // is drawn over what the user types as standard input.
    const bool showProgress = options.Progress && !options.Status && StandardErrorIsTerminal() &&
                              !(OperandsFromStandardInput(options) && StandardInputIsTerminal());

    // The file standard output goes to is never hashed into itself; check
    // mode writes no digests, and hashes what its lists name, as coreutils.
    TFileId output;
    if (!options.Check && StandardOutputFileId(output)) hasher.LeftOut.push_back({output, "the output file, not hashed"});
    if (!options.Check && replaces) hasher.LeftOut.push_back({replaced, "the output file of -o, not hashed"});
    int status = options.Check             ? CheckLists(options, hasher, threads, showProgress)
                 : !options.Update.empty() ? UpdateList(options, hasher, threads, showProgress)
                 : !options.Audit.empty()  ? AuditList(options, hasher, threads, showProgress)
                                           : HashFiles(options, hasher, threads, showProgress);
    if (OperandsFromStandardInput(options) && !CloseStandardInput()) status = 1;
    status = OutputFinish(status);
    UnloadPlugin(hasher.Plugin);
    return status;
}

int Main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Report(nullptr, "out of memory");
    } catch (const std::exception& e) {
        Report(nullptr, e.what());
    }
    return 1;
}

}  // namespace

#ifdef _WIN32
// The arguments in UTF-16, as the system holds them: the ANSI ones are in
// the ANSI code page, which is UTF-8 only where the system honours the
// manifest's code page (not before Windows 10 1903, nor Server 2019).
int wmain(int argc, wchar_t** wargv) {
    try {
        std::vector<std::string> args = Utf8Arguments(argc, wargv);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        return Main(int(args.size()), argv.data());
    } catch (const std::bad_alloc&) {
        Report(nullptr, "out of memory");
    }
    return 1;
}
#else
int main(int argc, char** argv) { return Main(argc, argv); }
#endif
