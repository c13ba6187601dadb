/*
 * Turns the command line into a filled TOptions plus an outcome telling the caller to run, to exit
 * at once with success, or to stop on a usage error. One pass from left to right stores each
 * option as it is met, so the last of several opposing options decides. Combinations are judged
 * only after that pass, which makes the order of options irrelevant to those checks. A bad option
 * ends parsing at once, with its message already on stderr and the fields set so far left as they
 * are.
 */
#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A const at namespace scope is local to its file unless declared extern earlier, and Report in
// Output.cpp prefixes its messages with this name too.
const char PROGRAM[] = "tiger160sum";

namespace {

constexpr char VERSION[] = "1.0.0";
// More threads than this would only hold more files open at once.
constexpr unsigned MAX_JOBS = 256;

// The text is a printf format whose one %s takes the program name, so a literal percent sign added
// here must be doubled.
void PrintUsage() {
    std::printf(
        "Usage: %s [OPTION]... [FILE]...\n"
        "Print or check Tiger/160 digests, computed by the tiger160 plug-in.\n"
        "With no FILE, or when FILE is -, read standard input.\n"
        "\n"
        "  -b, --binary         mark names with '*' (the digest is the same)\n"
        "  -c, --check          read digests from the FILEs and check them\n"
        "      --tag            create a BSD-style listing: TIGER160 (name) = digest\n"
        "  -t, --text           mark names with ' ' (the default)\n"
        "  -z, --zero           end each output line with NUL, not newline,\n"
        "                       and do not escape file names\n"
        "  -r, --recursive      hash the files below each directory, in sorted order\n"
        "      --follow         follow symbolic links met while walking directories\n"
        "  -j, --jobs N         hash up to N files at once (default: one per core)\n"
        "      --no-progress    never show the progress line on standard error\n"
        "      --plugin PATH    load the plug-in from PATH\n"
        "\n"
        "The following options are useful only when verifying digests:\n"
        "      --ignore-missing don't fail or report status for missing files\n"
        "      --quiet          don't print OK for each successfully verified file\n"
        "      --status         don't output anything, status code shows success\n"
        "      --strict         exit non-zero for improperly formatted digest lines\n"
        "  -w, --warn           warn about improperly formatted digest lines (default)\n"
        "\n"
        "  -h, --help           display this help and exit\n"
        "      --version        output version information and exit\n"
        "\n"
        "Digests are 40 hex digits: the Tiger words, each most significant byte first.\n"
        "Exit status: 0 on success, 1 if any file failed or did not match,\n"
        "2 on a usage error.\n",
        PROGRAM);
}

// Always returns false, so that a helper such as ParseJobs can report and fail in one statement;
// ParseOptions ignores the result and returns PARSE_USAGE_ERROR itself.
bool UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 message.c_str(), PROGRAM);
    return false;
}

// Leaves jobs untouched on failure. The tests on end and on empty text refuse "4x" and "". The
// leading minus needs its own test because strtoul accepts it and wraps: "-1" would come back as
// the largest unsigned long, with no error set.
bool ParseJobs(const std::string& text, unsigned& jobs) {
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so a value left by an earlier call would
    // look like a failure.
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value == 0 || text[0] == '-')
        return UsageError("invalid number of jobs: '" + text + "'");
    // The limit is applied before the value is narrowed to unsigned, so a large number cannot wrap
    // to a small one: 300 and 5000000000 both give 256.
    jobs = value > MAX_JOBS ? MAX_JOBS : unsigned(value);
    return true;
}

// Long options without an argument, and the flag each sets.
struct TFlag {
    const char* Name;
    bool TOptions::*Field;
    bool Value;
};
// A row may also store false: --text undoes --binary, and --no-progress clears Progress. Options
// that touch several fields are handled in ParseOptions instead.
const TFlag LONG_FLAGS[] = {
    {"binary", &TOptions::Binary, true},       {"text", &TOptions::Binary, false},
    {"check", &TOptions::Check, true},         {"tag", &TOptions::Tag, true},
    {"zero", &TOptions::Zero, true},           {"recursive", &TOptions::Recursive, true},
    {"follow", &TOptions::Follow, true},       {"no-progress", &TOptions::Progress, false},
    {"ignore-missing", &TOptions::IgnoreMissing, true}, {"strict", &TOptions::Strict, true},
};

// Options that only mean something with --check, in the order they are named.
struct TCheckOnly {
    const char* Name;
    bool Set;
};

// An option that check mode refuses, and what to say.
struct TConflict {
    bool Given;
    const char* Message;
};

}  // namespace

TParseOutcome ParseOptions(int argc, char** argv, TOptions& options) {
    // These remember that an option was given, which the final fields cannot tell. After "--quiet
    // --status" Quiet is false again, and --text stores the same false that Binary has without it,
    // yet the checks after the loop must still see both options.
    bool quietSeen = false, statusSeen = false, warnSeen = false, textSeen = false;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as file names, and after "--" so does everything
        // else, even "-r". Past this test an argument has at least two characters and begins with
        // a dash.
        if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
            options.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            // For "--jobs=4" the sign is at 6, so the name is the 4 characters from 2, "jobs", and
            // the value starts at 7.
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const bool hasValue = eq != std::string::npos;
            // Options taking a value: --jobs N, --jobs=N, --plugin PATH, --plugin=PATH.
            if (name == "jobs" || name == "plugin") {
                std::string value;
                if (hasValue) {
                    value = arg.substr(eq + 1);
                } else if (i + 1 < argc) {
                    // The next argument is taken whatever it looks like, a leading dash included,
                    // and the increment keeps the outer loop from reading it again as an option or
                    // a file.
                    value = argv[++i];
                } else {
                    UsageError("option '--" + name + "' requires an argument");
                    return PARSE_USAGE_ERROR;
                }
                if (name == "plugin") {
                    options.PluginPath = value;
                } else if (!ParseJobs(value, options.Jobs)) {
                    return PARSE_USAGE_ERROR;
                }
                continue;
            }
            if (hasValue) {
                UsageError("option '--" + name + "' doesn't allow an argument");
                return PARSE_USAGE_ERROR;
            }
            if (name == "help") {
                PrintUsage();
                return PARSE_EXIT_OK;
            }
            if (name == "version") {
                std::printf("%s %s\n", PROGRAM, VERSION);
                return PARSE_EXIT_OK;
            }
            // Status excludes both Quiet and Warn, so each of these three options clears what
            // contradicts it and the later one wins. Quiet and Warn can stand together, so neither
            // clears the other.
            if (name == "quiet") { options.Quiet = true; options.Status = false; quietSeen = true; continue; }
            if (name == "status") { options.Status = true; options.Quiet = false; options.Warn = false; statusSeen = true; continue; }
            if (name == "warn") { options.Warn = true; options.Status = false; warnSeen = true; continue; }
            bool known = false;
            for (const TFlag& flag : LONG_FLAGS) {
                if (name == flag.Name) {
                    options.*flag.Field = flag.Value;
                    known = true;
                    if (name == "text") textSeen = true;
                }
            }
            if (!known) {
                UsageError("unrecognized option '" + arg + "'");
                return PARSE_USAGE_ERROR;
            }
            continue;
        }
        // A cluster of short options: -rz, -j4, -j 4.
        for (size_t k = 1; k < arg.size(); ++k) {
            const char c = arg[k];
            switch (c) {
                case 'b': options.Binary = true; break;
                case 't': options.Binary = false; textSeen = true; break;
                case 'c': options.Check = true; break;
                case 'z': options.Zero = true; break;
                case 'r': options.Recursive = true; break;
                case 'w': options.Warn = true; options.Status = false; warnSeen = true; break;
                case 'h': PrintUsage(); return PARSE_EXIT_OK;
                case 'j': {
                    // The rest of the cluster is the value: "-rj4" sets Recursive and then reads
                    // "4", while "-j4r" fails because "4r" is not a number. With nothing left, the
                    // next argument is used.
                    std::string value = arg.substr(k + 1);
                    if (value.empty()) {
                        if (i + 1 == argc) {
                            UsageError("option requires an argument -- 'j'");
                            return PARSE_USAGE_ERROR;
                        }
                        value = argv[++i];
                    }
                    if (!ParseJobs(value, options.Jobs)) return PARSE_USAGE_ERROR;
                    // The break below leaves only the switch, so k is moved to the end to keep the
                    // digits of the value from being read as options.
                    k = arg.size();
                    break;
                }
                default:
                    UsageError(std::string("invalid option -- '") + c + "'");
                    return PARSE_USAGE_ERROR;
            }
        }
    }

    if (options.Check) {
        const TConflict conflicts[] = {
            {options.Tag, "the --tag option is meaningless when verifying checksums"},
            {options.Binary || textSeen, "the --binary and --text options are meaningless when verifying checksums"},
            {options.Zero, "the --zero option is not supported when verifying checksums"},
            {options.Recursive, "the --recursive option is meaningless when verifying checksums"},
        };
        // Only the first conflict in table order is reported, whatever the order on the command
        // line.
        for (const TConflict& conflict : conflicts) {
            if (conflict.Given) {
                UsageError(conflict.Message);
                return PARSE_USAGE_ERROR;
            }
        }
    } else {
        // IgnoreMissing and Strict are read straight from the options because no option here
        // clears them; the other three need their seen flags.
        const TCheckOnly checkOnly[] = {{"--ignore-missing", options.IgnoreMissing},
                                        {"--quiet", quietSeen},
                                        {"--status", statusSeen},
                                        {"--strict", options.Strict},
                                        {"--warn", warnSeen}};
        for (const TCheckOnly& option : checkOnly) {
            if (option.Set) {
                UsageError(std::string("the ") + option.Name +
                           " option is meaningful only when verifying checksums");
                return PARSE_USAGE_ERROR;
            }
        }
        // Tests the final value of Binary, so "--tag -b -t" passes while "--tag -b" is refused.
        if (options.Tag && options.Binary) {
            UsageError("--tag does not support --binary mode");
            return PARSE_USAGE_ERROR;
        }
    }
    // Done for check mode as well, where "-" means that the list of digests comes from standard
    // input.
    if (options.Files.empty()) options.Files.push_back("-");
    return PARSE_RUN;
}
