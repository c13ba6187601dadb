// tiger160sum: prints the Tiger/160 digest of each named file, computed by a
// hash plug-in loaded at run time through its two exports, Init and GetHash.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PluginLoader.h"

namespace {

constexpr char PROGRAM[] = "tiger160sum";
constexpr char VERSION[] = "1.0.0";

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: %s [OPTION]... [FILE]...\n"
                 "Print Tiger/160 digests of FILEs, computed by the tiger160 plug-in.\n"
                 "With no FILE, or when FILE is -, read standard input (it must be a regular file).\n"
                 "\n"
                 "      --plugin PATH  load the plug-in from PATH (default: the library beside\n"
                 "                     this program)\n"
                 "  -h, --help         display this help and exit\n"
                 "      --version      output version information and exit\n"
                 "\n"
                 "Exit status: 0 if every file was hashed, 1 if any failed, 2 on a usage error.\n",
                 PROGRAM);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM, message.c_str(),
                 PROGRAM);
    return 2;
}

// The plug-in reports only failure; say why as well as the file system can tell.
std::string DescribeFailure(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "Is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return "could not be read (read error, or locked by another program)";
}

// Names holding a backslash, newline or carriage return are escaped, and the
// line then starts with a backslash, as coreutils does.
bool EscapeName(const std::string& name, std::string& out) {
    out.clear();
    bool escaped = false;
    for (const char ch : name) {
        switch (ch) {
            case '\\': out += "\\\\"; escaped = true; break;
            case '\n': out += "\\n"; escaped = true; break;
            case '\r': out += "\\r"; escaped = true; break;
            default: out += ch;
        }
    }
    return escaped;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pluginPath;
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "-h" || arg == "--help") {
            PrintUsage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("%s %s\n", PROGRAM, VERSION);
            return 0;
        } else if (arg == "--plugin") {
            if (++i == argc) return UsageError("option '--plugin' requires an argument");
            pluginPath = argv[i];
        } else if (arg.rfind("--plugin=", 0) == 0) {
            pluginPath = arg.substr(9);
        } else {
            return UsageError("unrecognized option '" + arg + "'");
        }
    }
    if (files.empty()) files.push_back("-");
    if (pluginPath.empty()) pluginPath = DefaultPluginPath();

    TPlugin plugin;
    std::string error;
    if (!LoadPlugin(pluginPath, plugin, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return 1;
    }
    char name[64] = {};
    const int32_t length = plugin.Init(name, sizeof name - 1);
    if (length <= 0 || length > 1024) {
        std::fprintf(stderr, "%s: %s: plug-in reports an unusable digest length %d\n", PROGRAM,
                     pluginPath.c_str(), int(length));
        UnloadPlugin(plugin);
        return 1;
    }

    int status = 0;
    std::vector<char> digest(size_t(length) + 1);
    std::string shown;
    for (const std::string& file : files) {
        const std::string path = file == "-" ? "/dev/stdin" : file;
        if (plugin.GetHash(path.c_str(), digest.data(), length) != length) {
            std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, file.c_str(), DescribeFailure(path).c_str());
            status = 1;
            continue;
        }
        const bool escaped = EscapeName(file, shown);
        std::printf("%s%s  %s\n", escaped ? "\\" : "", digest.data(), shown.c_str());
    }
    UnloadPlugin(plugin);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", PROGRAM, std::strerror(errno));
        return 1;
    }
    return status;
}
