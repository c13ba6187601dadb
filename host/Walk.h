// Turns the names on the command line into jobs, one at a time, walking
// directories with -r as it goes.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Operands.h"
#include "Options.h"
#include "Pool.h"

// One directory being walked: its entries, listed and sorted by name.
struct TWalkFrame {
    struct TEntry {
        std::string Name;
        std::filesystem::file_type Type;  // as the listing gives it; symlink not followed
        std::string Error;                // the type could not be had
    };
    std::string Dir;
    size_t Root = 0;             // the length of the operand's part of Dir's entries' paths
    std::filesystem::path Real;  // canonical, to meet a followed link back up
    std::vector<TEntry> Entries;
    size_t Next = 0;
};

struct TWalk {
    const TOptions& Options;
    TOperands Operands;             // the names still to walk
    std::vector<TWalkFrame> Stack;  // the directories being walked, outermost first
    // When set, gets for each operand walked as a directory the start that
    // the names of its entries share ("d" gives "d/").
    std::vector<std::string>* Roots = nullptr;
};

// The next job: operands as given (from the command line or --files0-from;
// never excluded) (pipes and character devices as streams); with -r, the files below each directory in
// sorted order, without the entries --exclude names (an excluded directory
// is not entered), found as the walk goes (memory grows with the depth and the
// largest directory, not with the number of files). A name that cannot be
// hashed (missing, a directory without -r, an unreadable directory) becomes
// a JOB_ERROR in its place. False once every name has been handled.
bool NextWalkJob(TWalk& walk, TJob& job);

// A job for one name: a regular file for the plug-in, or standard input for "-".
TJob FileJob(const std::string& name);
