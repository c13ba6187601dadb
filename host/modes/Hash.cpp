/*
 * Feeds the files met by one walk to HashJobs and turns each outcome into output through deliver.
 * A file that fails sets the status to 1 and the run goes on, while deliver hands back the result
 * of its write.
 */
#include "Hash.h"

#include <string>

#include "Json.h"
#include "ListFormat.h"
#include "Output.h"
#include "Progress.h"
#include "Walk.h"

int HashFiles(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress) {
    TWalk walk{WalkSettings(options), TOperands(options)};
    TProgress progress;
    ProgressStart(progress, showProgress);
    // Built by count, since a string made from the literal "\0" would be empty and lose the NUL.
    const std::string end(1, options.Zero ? '\0' : '\n');
    int status = 0;
    auto deliver = [&](const TJob& job, const THashOutcome& outcome) {
        if (outcome.LeftOut && job.Walked) return true;  // the output file, met by the walk: silent
        if (job.Kind == JOB_SKIPPED || !outcome.Ok) {
            Report(&progress, FailureMessage(job, outcome));
            // Skipped and left-out files are reported, yet leave the exit status as it was.
            const bool skipped = job.Kind == JOB_SKIPPED || outcome.LeftOut;
            if (!skipped) status = 1;
            if (!options.Json) return true;
            return WriteOut(&progress, FormatJsonRecord({job.Name, skipped ? "SKIPPED" : "ERROR",
                                                         {}, {}, nullptr, FailureReason(job, outcome)}));
        }
        // No `end` is added here: the record brings its own newline, even with -z.
        if (options.Json) return WriteOut(&progress, FormatJsonRecord(StampedRecord(job.Name, "OK", outcome)));
        return WriteOut(&progress, FormatListLine(OptionsForm(options), outcome.Digest, job.Name) + end);
    };
    const TJobSource source = [&walk](TJob& job) { return NextWalkJob(walk, job); };
    const TJobsAhead ahead = [&walk] { return WalkEntriesAhead(walk); };
    // A --json record of a file read keeps its stamp: the output is a stamped list.
    THasher run = hasher;
    run.Stamps = options.Json;
    // Output is flushed only after HashJobs succeeds; if either fails, the result is 1 whatever
    // status holds.
    const bool completed = HashJobs(run, source, threads, progress, deliver, false, ahead) && FlushOut(&progress);
    ProgressClear(progress);
    return completed ? status : 1;
}
