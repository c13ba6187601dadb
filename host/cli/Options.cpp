#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <vector>

#include "ListReader.h"
#include "NameText.h"
#include "Output.h"
#include "Platform.h"


namespace {

constexpr char VERSION[] = TIGER160_VERSION;  // the project version, from CMake
// More threads than this would only hold more files open at once.
constexpr unsigned MAX_JOBS = 256;

// From this many processors on, the thread that finds the files (walks the
// folders, reads the lists) is busy most of the time feeding the workers
// small files, and the default leaves it a processor of its own: sharing
// one with a worker, it fell behind them.
constexpr unsigned FEEDER_PROCESSORS = 10;

void PrintUsage() {
    std::printf(
        "Usage: %s [OPTION]... [FILE]...\n"
        "Print or check Tiger/160 digests.\n"
        "With no FILE, or when FILE is -, read standard input.\n"
        "\n"
        "  -b, --binary         mark names with '*' (the digest is the same)\n"
        "  -c, --check          read digests from the FILEs and check them\n"
        "      --tag            create a BSD-style listing: TIGER160 (name) = digest\n"
        "  -t, --text           mark names with ' ' (the default)\n"
        "  -z, --zero           end each output line with NUL, not newline,\n"
        "                       and do not escape file names\n"
        "  -r, --recursive      hash the files below each directory, in sorted order\n"
        "      --follow         with -r, follow symbolic links met while walking\n"
        "  -x, --one-file-system  with -r, do not enter directories on another file\n"
        "                       system than their operand's\n"
        "      --exclude=PATTERN  leave out what -r meets that matches PATTERN, as in\n"
        "                       .gitignore: base names, or with '/' paths below the\n"
        "                       operand; ** any folders, a trailing / folders only;\n"
        "                       without -r, the names given that match\n"
        "      --exclude-from=FILE  leave out what matches a pattern of FILE (one a\n"
        "                       line, # comments)\n"
        "      --files0-from=F  take the operands from F, each ended by NUL (-: stdin)\n"
        "  -j, --jobs N         hash up to N files at once (default: one per core,\n"
        "                       less one from 10 cores on)\n"
        "      --json           print one JSON object a file (JSON Lines)\n"
        "  -o, --output=FILE    write the output to FILE (made new beside it, in its\n"
        "                       place once the run has ended well), not to stdout\n"
        "      --eol=crlf       end output lines with CR LF (default: --eol=lf)\n"
        "      --no-progress    never show the progress line on standard error\n"
        "      --plugin PATH    hash regular files through the plug-in at PATH\n"
        "\n"
        "  -u, --update=LIST    hash only the files LIST does not name yet, and append\n"
        "                       their lines to LIST in its own form (made if missing)\n"
        "      --audit=LIST     compare the files with LIST: OK, CHANGED, NEW,\n"
        "                       MISSING, MOVED (--quiet and --status apply)\n"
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

bool UsageError(const std::string& message) {
    Report(nullptr, message + "\nTry '" + PROGRAM + " --help' for more information.");
    return false;
}

bool ParseJobs(const std::string& text, unsigned& jobs) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // A number too large for strtoul is larger than MAX_JOBS, and taken as it.
    const bool tooLarge = errno == ERANGE;
    if (text.empty() || *end != '\0' || (errno != 0 && !tooLarge) || value == 0 || text[0] == '-')
        return UsageError("invalid number of jobs: '" + text + "'");
    jobs = tooLarge || value > MAX_JOBS ? MAX_JOBS : unsigned(value);
    return true;
}

// Long options return LONG + their short letter, or one of the codes below, so
// that an error's optopt tells a long option (0 or >= LONG) from a short one.
constexpr int LONG = 256;
enum {
    OPT_FOLLOW = LONG + 128, OPT_IGNORE_MISSING, OPT_NO_PROGRESS, OPT_PLUGIN, OPT_QUIET,
    OPT_STATUS, OPT_STRICT, OPT_TAG, OPT_VERSION, OPT_AUDIT, OPT_EXCLUDE, OPT_EXCLUDE_FROM,
    OPT_FILES0_FROM, OPT_JSON, OPT_EOL,
};
const char SHORT_OPTIONS[] = "bcj:o:rthu:wxz";
// In name order, so that the possibilities of an ambiguous abbreviation are
// listed in that order.
const option LONG_OPTIONS[] = {
    {"audit", required_argument, nullptr, OPT_AUDIT},
    {"binary", no_argument, nullptr, LONG + 'b'},
    {"check", no_argument, nullptr, LONG + 'c'},
    {"eol", required_argument, nullptr, OPT_EOL},
    {"exclude", required_argument, nullptr, OPT_EXCLUDE},
    {"exclude-from", required_argument, nullptr, OPT_EXCLUDE_FROM},
    {"files0-from", required_argument, nullptr, OPT_FILES0_FROM},
    {"follow", no_argument, nullptr, OPT_FOLLOW},
    {"help", no_argument, nullptr, LONG + 'h'},
    {"ignore-missing", no_argument, nullptr, OPT_IGNORE_MISSING},
    {"jobs", required_argument, nullptr, LONG + 'j'},
    {"json", no_argument, nullptr, OPT_JSON},
    {"no-progress", no_argument, nullptr, OPT_NO_PROGRESS},
    {"one-file-system", no_argument, nullptr, LONG + 'x'},
    {"output", required_argument, nullptr, LONG + 'o'},
    {"plugin", required_argument, nullptr, OPT_PLUGIN},
    {"quiet", no_argument, nullptr, OPT_QUIET},
    {"recursive", no_argument, nullptr, LONG + 'r'},
    {"status", no_argument, nullptr, OPT_STATUS},
    {"strict", no_argument, nullptr, OPT_STRICT},
    {"tag", no_argument, nullptr, OPT_TAG},
    {"text", no_argument, nullptr, LONG + 't'},
    {"update", required_argument, nullptr, LONG + 'u'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"warn", no_argument, nullptr, LONG + 'w'},
    {"zero", no_argument, nullptr, LONG + 'z'},
    {nullptr, 0, nullptr, 0},
};

// The message for an option getopt_long refused (`arg` the argument it was
// reading). The library's own messages differ between C libraries and name
// argv[0]; these are the same everywhere.
std::string OptionError(const std::string& arg, int optopt) {
    if (optopt == 'j' || optopt == 'o' || optopt == 'u') return std::string("option requires an argument -- '") + char(optopt) + "'";
    if (optopt > 0 && optopt < LONG) return std::string("invalid option -- '") + char(optopt) + "'";
    // A known long option with a wrong argument: optopt is its code.
    for (const option* o = LONG_OPTIONS; o->name; ++o) {
        if (optopt == o->val) {
            return std::string("option '--") + o->name + "' " +
                   (o->has_arg == no_argument ? "doesn't allow an argument" : "requires an argument");
        }
    }
    // Unknown or ambiguous: every option the name abbreviates, unless it is one.
    const size_t eq = arg.find('=');
    const std::string name = arg.size() < 2 ? "" : arg.substr(2, eq == std::string::npos ? eq : eq - 2);
    std::string possibilities;
    size_t matches = 0;
    for (const option* o = LONG_OPTIONS; o->name; ++o) {
        if (name == o->name) return "unrecognized option '" + arg + "'";
        if (std::strncmp(o->name, name.c_str(), name.size()) == 0) {
            possibilities += std::string(" '--") + o->name + "'";
            ++matches;
        }
    }
    if (matches > 1) return "option '" + arg + "' is ambiguous; possibilities:" + possibilities;
    return "unrecognized option '" + arg + "'";
}

// The option that check mode makes meaningless, first in the order they are
// checked; nullptr when there is none.
const char* CheckConflict(const TOptions& options, int binaryMode) {
    if (options.Zero) return "the --zero option is not supported when verifying checksums";
    if (options.Tag) return "the --tag option is meaningless when verifying checksums";
    if (binaryMode >= 0) return "the --binary and --text options are meaningless when verifying checksums";
    if (options.Recursive) return "the --recursive option is meaningless when verifying checksums";
    if (!options.Update.empty() || !options.Audit.empty())
        return "--update and --audit cannot be combined with --check";
    return nullptr;
}

// The option that an audit makes meaningless: it reads the list's form from
// the list.
const char* AuditConflict(const TOptions& options, int binaryMode) {
    if (!options.Update.empty()) return "--update and --audit cannot be combined";
    if (options.IgnoreMissing) return "the --ignore-missing option is meaningful only when verifying checksums";
    if (options.Zero || options.Tag || binaryMode >= 0)
        return "the --zero, --tag, --binary and --text options are meaningless in an audit";
    return nullptr;
}

// Reads --exclude-from's patterns, one a line (blank lines and # comments skipped).
bool ReadExclusions(const std::string& path, TExclusions& exclusions) {
    TListReader reader;
    if (!OpenListReader(reader, path)) return UsageError(path + ": " + OpenErrorText(errno));
    if (!DecideListEncoding(reader)) return UsageError(path + ": " + UTF16_REFUSED);
    std::string line;
    for (;;) {
        const TReadOutcome outcome = ReadLine(reader, LONGEST_NAME, line);
        if (outcome == READ_END) return true;
        if (outcome == READ_ERROR) return UsageError(path + ": " + std::strerror(reader.Error));
        if (outcome == READ_TOO_LONG) return UsageError(path + ": pattern too long");
        AddExclusionLine(exclusions, line);
    }
}

// "A and B" when two of the run's inputs would read standard input (each
// would get part of it, or one nothing); empty when at most one does.
// `implied`: the operand - was not given, but taken for want of any.
std::string StandardInputReaders(const TOptions& options, const std::vector<std::string>& excludeFrom,
                                 bool implied) {
    std::vector<std::string> readers;
    if (options.Files0From == "-") readers.push_back("--files0-from=-");
    for (const std::string& path : excludeFrom)
        if (path == "-") readers.push_back("--exclude-from=-");
    if (std::find(options.Files.begin(), options.Files.end(), "-") != options.Files.end())
        readers.push_back(implied ? "standard input as the operand (no FILE given)" : "the operand -");
    if (readers.size() < 2) return {};
    return readers[0] + " and " + readers[1];
}

}  // namespace

unsigned DefaultJobs(unsigned processors) {
    const unsigned jobs = processors >= FEEDER_PROCESSORS ? processors - 1 : processors;
    return std::clamp(jobs, 1u, MAX_JOBS);
}

TParseOutcome ParseOptions(int argc, char** argv, TOptions& options) {
    // getopt_long permutes its vector; it gets a copy that names the program
    // as messages do.
    std::vector<char*> args(argv, argv + argc);
    std::string program = PROGRAM;
    if (args.empty()) args.push_back(nullptr);
    args[0] = program.data();
    args.push_back(nullptr);
    const int count = int(args.size() - 1);

    // -b and -t set binaryMode (1, 0); --tag implies -b, so only a later -t
    // contradicts it.
    int binaryMode = -1;
    // The last of --quiet, --status and --warn decides; `verbosity` names it
    // for the message outside check mode. Malformed-line warnings stay on
    // except under --status.
    const char* verbosity = nullptr;
    auto setVerbosity = [&](const char* name, bool quiet, bool status) {
        options.Quiet = quiet;
        options.Status = status;
        options.Warn = !status;
        verbosity = name;
    };
    // --exclude-from's files, read once the options are known to agree.
    std::vector<std::string> excludeFrom;
    opterr = 0;
    optind = 1;
    for (;;) {
        const int code = getopt_long(count, args.data(), SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (code == -1) break;
        switch (code >= LONG && code < LONG + 128 ? code - LONG : code) {
            case 'b': binaryMode = 1; break;
            case 't': binaryMode = 0; break;
            case 'c': options.Check = true; break;
            case 'z': options.Zero = true; break;
            case 'r': options.Recursive = true; break;
            case OPT_FOLLOW: options.Follow = true; break;
            case 'x': options.OneFileSystem = true; break;
            case OPT_NO_PROGRESS: options.Progress = false; break;
            case OPT_IGNORE_MISSING: options.IgnoreMissing = true; break;
            case OPT_STRICT: options.Strict = true; break;
            case OPT_PLUGIN:
                // An empty path names no file; it would also read as no --plugin at all.
                if (*optarg == '\0') {
                    UsageError("invalid plug-in path: ''");
                    return PARSE_USAGE_ERROR;
                }
                options.PluginPath = optarg;
                break;
            case OPT_TAG: options.Tag = true; binaryMode = 1; break;
            case OPT_FILES0_FROM: options.Files0From = optarg; break;
            case OPT_EXCLUDE: AddExclusion(options.Exclusions, optarg); break;
            case OPT_EXCLUDE_FROM: excludeFrom.push_back(optarg); break;
            case 'u': options.Update = optarg; break;
            case OPT_AUDIT: options.Audit = optarg; break;
            case OPT_JSON: options.Json = true; break;
            case 'o':
                if (*optarg == '\0') {
                    UsageError("invalid output file: ''");
                    return PARSE_USAGE_ERROR;
                }
                options.Output = optarg;
                break;
            case OPT_EOL:
                if (std::strcmp(optarg, "lf") != 0 && std::strcmp(optarg, "crlf") != 0) {
                    UsageError(std::string("invalid line end: '") + optarg + "' (lf or crlf)");
                    return PARSE_USAGE_ERROR;
                }
                options.Crlf = std::strcmp(optarg, "crlf") == 0;
                break;
            case 'j':
                if (!ParseJobs(optarg, options.Jobs)) return PARSE_USAGE_ERROR;
                break;
            case OPT_QUIET: setVerbosity("--quiet", true, false); break;
            case OPT_STATUS: setVerbosity("--status", false, true); break;
            case 'w': setVerbosity("--warn", false, false); break;
            case 'h': PrintUsage(); return PARSE_EXIT_OK;
            case OPT_VERSION: std::printf("%s %s\n", PROGRAM, VERSION); return PARSE_EXIT_OK;
            default:
                UsageError(OptionError(args[size_t(optind - 1)] ? args[size_t(optind - 1)] : "", optopt));
                return PARSE_USAGE_ERROR;
        }
    }
    options.Files.assign(args.begin() + optind, args.end() - 1);
    // Only operands: an option's argument is taken as typed, and a match
    // is never read as an option.
    ExpandWildcards(options.Files, options.FilePaths);
    options.Binary = binaryMode == 1;

    if (!options.Files0From.empty() && !options.Files.empty()) {
        UsageError("extra operand " + QuoteName(options.Files[0]) +
                   "\nfile operands cannot be combined with --files0-from");
        return PARSE_USAGE_ERROR;
    }
    const char* conflict = nullptr;
    if (options.Update == "-" || options.Audit == "-") {
        conflict = "the list of --update or --audit must be a file";
    } else if (options.Crlf && options.Zero) {
        conflict = "--eol=crlf cannot be combined with --zero: lines end in NUL";
    } else if (options.Tag && binaryMode == 0) {
        conflict = "--tag does not support --text mode";
    } else if (options.Check) {
        conflict = CheckConflict(options, binaryMode);
    } else if (!options.Audit.empty()) {
        conflict = AuditConflict(options, binaryMode);
    } else if (options.Json && (options.Zero || options.Tag)) {
        conflict = "the --zero and --tag options are meaningless with --json";
    } else if (options.IgnoreMissing) {
        conflict = "the --ignore-missing option is meaningful only when verifying checksums";
    }
    if (conflict) {
        UsageError(conflict);
        return PARSE_USAGE_ERROR;
    }
    if (!options.Check && options.Audit.empty()) {
        for (const char* name : {verbosity, options.Strict ? "--strict" : nullptr}) {
            if (name) {
                UsageError(std::string("the ") + name + " option is meaningful only when verifying checksums");
                return PARSE_USAGE_ERROR;
            }
        }
    }
    if (options.Follow && !options.Recursive) {
        // Names given are always followed; only a walk meets links to follow.
        UsageError("the --follow option is meaningful only with --recursive");
        return PARSE_USAGE_ERROR;
    }
    if (options.OneFileSystem && !options.Recursive) {
        // Only a walk crosses into other file systems.
        UsageError("the --one-file-system option is meaningful only with --recursive");
        return PARSE_USAGE_ERROR;
    }
    const bool implied = options.Files.empty() && options.Files0From.empty();
    if (implied) options.Files.push_back("-");
    if (const std::string readers = StandardInputReaders(options, excludeFrom, implied); !readers.empty()) {
        UsageError(readers + " cannot both read standard input");
        return PARSE_USAGE_ERROR;
    }
    for (const std::string& path : excludeFrom)
        if (!ReadExclusions(path, options.Exclusions)) return PARSE_USAGE_ERROR;
    return PARSE_RUN;
}

TListForm OptionsForm(const TOptions& options) {
    TListForm form;
    form.Tagged = options.Tag;
    form.Binary = options.Binary;
    form.Zero = options.Zero;
    return form;
}

std::vector<std::string> ListsRead(const TOptions& options) {
    std::vector<std::string> lists = {options.Update, options.Audit, options.Files0From};
    if (options.Check) lists.insert(lists.end(), options.Files.begin(), options.Files.end());
    return lists;
}

bool NamesMayRepeat(const TOptions& options) {
    return options.Files.size() > 1 || !options.Files0From.empty();
}
