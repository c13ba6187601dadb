// The one writer: digest lines on stdout, messages on stderr, both clearing
// the progress line first.
#pragma once
#include <string>

#include "NameText.h"
#include "Options.h"

struct TProgress;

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
