// The one writer: digest lines on stdout, messages on stderr, both clearing
// the progress line first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "NameText.h"
#include "Platform.h"

struct TProgress;

// The program's name, which begins each message.
extern const char PROGRAM[];

// Sets up output before anything is written: a buffer large enough that a
// batch of lines leaves in one write (and on Windows the standard streams in
// binary mode: LF line ends as on Linux).
void OutputStart();

// Queues a whole line for stdout. Lines leave in batches of whole lines, each
// batch in one write (at most PIPE_BUF bytes unless one line is longer), so
// that several programs appending to one file never mix parts of lines; on a
// terminal each line leaves at once. False once the output is gone; a closed
// pipe ends the run quietly, any other write error has been reported.
bool WriteOut(TProgress* progress, const std::string& text);
// Writes the queued lines; call it before waiting for more to write, and at the
// end of the run. False as WriteOut.
bool FlushOut(TProgress* progress);

// "tiger160sum: message" on stderr, after the queued lines.
void Report(TProgress* progress, const std::string& message);

// Closes standard input once it has been read, as coreutils' tools do; false
// after reporting "standard input: reason" (it was closed before the run).
bool CloseStandardInput();

// -o FILE: from here on the output goes to a new file beside FILE (standard
// output is that file), which takes FILE's place only when the run ends
// well (OutputFinish); FILE as it is when it is a device or a pipe. False
// after reporting why it cannot be made; `usage`: the command line is at
// fault (FILE is a list the run reads, which it would replace). `replaces`:
// FILE is a file there now, `replaced` its identity (never to be hashed).
bool OutputToFile(const std::string& path, const std::vector<std::string>& listsRead, bool& usage, TFileId& replaced,
                  bool& replaces);

// --eol=crlf: each output line ends in CR LF instead of LF.
void OutputCrlf(bool crlf);

// The end of the run, given its exit status: with -o, FILE is replaced by the
// new file when the run ended well (its whole output written, and either
// status 0 or some output to show), else left as it was and the new file
// removed. Returns the exit status, 1 when FILE could not be replaced.
int OutputFinish(int status);
