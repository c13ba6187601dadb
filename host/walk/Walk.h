// Turns the names on the command line into jobs, one at a time, walking
// directories with -r as it goes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "Directory.h"
#include "Operands.h"
#include "Options.h"
#include "Job.h"

// One directory being walked: its entries, listed and sorted by name. Its
// path is the walk's Path cut to PathLength; no frame holds a path of its
// own, so memory grows with the depth, not with its square.
struct TWalkFrame : TDirectoryListing {
    size_t PathLength = 0;
    size_t Next = 0;
};

struct TUnlistedDirectory {
    std::string Path, Error;
};

// What a walk does: -r, --follow, -x, --exclude.
struct TWalkSettings {
    bool Recursive = false;      // directories are walked, not refused
    bool Follow = false;         // links are followed while walking
    bool OneFileSystem = false;  // the walk stays on each operand's file system
    TExclusions Exclusions;      // entries left out, never entered
    // Operands become jobs without a look at what they are (WalkSettings).
    bool TakeAsTheyAre = false;
};

// The settings the command line asks for.
TWalkSettings WalkSettings(const TOptions& options);

struct TWalk {
    TWalkSettings Settings;
    TOperands Operands;             // the names still to walk
    std::string Path{};             // of the innermost directory being walked
    std::vector<TWalkFrame> Stack{};  // the directories being walked, outermost first
    // The length of the start that the paths below the operand being walked
    // share ("d/" of operand "d"), for --exclude's paths below the operand.
    size_t RootLength = 0;
    std::string Relative{};  // reused for the path below the operand
    // With -r, the starts ("d/") of the operands walked so far: a name below
    // one of them is what that walk made of it, and is not taken again. By
    // their NameKeys: on Windows tw/ and TW/ are one folder.
    std::unordered_set<std::string> Walked{};
    // On Windows, what opens the operand being walked: its full \\?\ form,
    // which the names listed below it follow as they are (Win32's rules for
    // typed names would change some); empty elsewhere: Path opens them.
    std::string OpenRoot{};
    // When set, gets that start for each operand walked as a directory.
    std::vector<std::string>* Roots = nullptr;
    // When set, gets each directory that could not be listed, or only in
    // part (its path with a slash after it, and why): what lies below it
    // was not seen.
    std::vector<TUnlistedDirectory>* Unlisted = nullptr;
    // Symbolic links met (not followed) become jobs marked Link, hashed
    // through the link, instead of being skipped.
    bool YieldLinks = false;
};

// The next job: operands as given (from the command line or --files0-from;
// pipes and character devices as streams; without -r, those --exclude names
// are left out, with -r they are the roots and never excluded); with -r, the
// files below each directory in sorted order, without the entries --exclude
// names (an excluded directory is not entered), found as the walk goes (memory grows with the depth and the
// largest directory, not with the number of files). Walks do not overlap: a
// name below a directory walked as an operand (or that directory again) is
// not taken again, and a walk does not enter a directory walked as an
// operand of its own. A name that cannot be
// hashed (missing, a directory without -r, an unreadable directory) becomes
// a JOB_ERROR in its place. False once every name has been handled.
bool NextWalkJob(TWalk& walk, TJob& job);

// The entries listed and not yet taken in the directory being walked: a
// floor for the jobs the walk holds already (each file is one).
size_t WalkEntriesAhead(const TWalk& walk);

// A job for one name: a file to open and read, or standard input for "-".
TJob FileJob(const std::string& name);
