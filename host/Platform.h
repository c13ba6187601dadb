// The few operating-system facilities the host needs beyond the plug-in and
// std::filesystem: one implementation per platform (Platform_posix.cpp).
#pragma once
#include <string>

// Writes to a closed pipe fail with an error instead of killing the process.
void IgnoreBrokenPipeSignal();

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// Columns of the terminal on standard error; 80 when unknown.
int TerminalWidth();

// Why the plug-in could not hash `path`, as well as the file system can tell
// (the plug-in itself only reports failure).
std::string DescribeFailure(const std::string& path);

// A path through which the plug-in can read standard input: standard input
// itself when it is a regular file, else a temporary copy of it (removed by
// RemoveStandardInputCopy). False with `error` set when it cannot be had.
bool StandardInputPath(std::string& path, std::string& error);
void RemoveStandardInputCopy();
