// Command-line options of tiger160sum.
#pragma once
#include <string>
#include <vector>

#include "Glob.h"
#include "ListFormat.h"
#include "Platform.h"

// No exclusions yet, compared as the system compares names.
inline TExclusions SystemExclusions() {
    TExclusions exclusions;
    exclusions.Rules = SYSTEM_NAME_RULES;
    return exclusions;
}

struct TOptions {
    bool Check = false;        // -c: the files are lists of digests to verify
    bool Tag = false;          // --tag: BSD-style lines
    bool Binary = false;       // -b: mark names with '*'
    bool Zero = false;         // -z: NUL ends each output line, names unescaped
    bool Recursive = false;    // -r
    bool Follow = false;       // --follow: follow symbolic links while walking
    bool OneFileSystem = false;  // -x: the walk stays on each operand's file system
    bool Quiet = false;        // --quiet: no OK lines
    bool Status = false;       // --status: no output at all
    bool Strict = false;       // --strict: malformed lines make the run fail
    bool Warn = true;          // -w: report malformed lines (on unless --status)
    bool IgnoreMissing = false;
    bool Progress = true;      // --no-progress turns it off
    unsigned Jobs = 0;         // -j N; 0: DefaultJobs
    std::string PluginPath;    // --plugin PATH; empty: no plug-in (never an empty PATH)
    std::string Files0From;    // --files0-from F: operands from F, each ended by NUL
    TExclusions Exclusions = SystemExclusions();  // --exclude, --exclude-from: entries the walk leaves out
    std::string Update;        // -u LIST: hash what LIST lacks and append it
    std::string Audit;         // --audit LIST: compare the files with LIST
    bool Json = false;         // --json: one JSON object a file on stdout
    std::string Output;        // -o FILE: the output to FILE, replaced at the end ("" or "-": stdout)
    bool Crlf = false;         // --eol=crlf: output lines end in CR LF
    std::vector<std::string> Files;
    // On Windows, when a wildcard was expanded: what opens each of Files,
    // empty for a name as typed (ExpandWildcards).
    std::vector<std::string> FilePaths;
};

// The -j a run takes when none is given, for `processors` it may run on.
unsigned DefaultJobs(unsigned processors);

enum TParseOutcome { PARSE_RUN, PARSE_EXIT_OK, PARSE_USAGE_ERROR };

// Parses argv. PARSE_EXIT_OK after --help or --version (already printed);
// PARSE_USAGE_ERROR after printing the message to stderr.
TParseOutcome ParseOptions(int argc, char** argv, TOptions& options);

// The form the options ask for: --tag, -b, -z.
TListForm OptionsForm(const TOptions& options);

// The lists the run reads: -u, --audit, --files0-from, and -c's operands.
std::vector<std::string> ListsRead(const TOptions& options);

// True when a name can come more than once: more than one operand, or
// operands from --files0-from.
bool NamesMayRepeat(const TOptions& options);
