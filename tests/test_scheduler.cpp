// The scheduler as a library: HashJobs over jobs of every kind on a
// temporary tree delivers each job once, in the order of the source, with
// the digest of its file, whatever the threads, and stops where a delivery
// says so.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Pool.h"
#include "Progress.h"
#include "TestFiles.h"
#include "tiger160.h"

namespace {

std::string DigestOf(const std::string& content) {
    TTiger160Hash hash{};
    char text[TIGER160_TEXT_SIZE];
    EXPECT_EQ(Tiger160HashInit(&hash, TIGER160_ALG_TIGER160), TIGER160_OK);
    Tiger160HashUpdate(&hash, content.data(), content.size());
    EXPECT_EQ(Tiger160HashFinal(&hash, text, sizeof text), TIGER160_OK);
    return text;
}

// What a delivery saw of its job: its name, then the digest, the reason of
// a failure, or the kind that hashes nothing.
struct TSeen {
    std::string Name;
    std::string What;
    bool operator==(const TSeen&) const = default;
};

void PrintTo(const TSeen& seen, std::ostream* out) { *out << seen.Name << " " << seen.What; }

// Jobs of every kind: small files of their own content, large ones (that
// make a run worth threads) among them, errors and notices the walk
// reports, files that are not there, a file read as a stream, and the kinds
// of check and update mode that hash nothing. Each with what its delivery
// must show.
class SchedulerTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < 600; ++i) {
            TJob job;
            job.Name = "job" + std::to_string(i);
            std::string expected;
            if (i == 3 || i == 300 || i == 597) {
                const size_t size = i == 300 ? size_t(20) << 20 : size_t(3) << 20;
                job.Path = Tree.Sparse(job.Name, size);
                expected = DigestOf(std::string(size, '\0'));
            } else if (i % 7 == 1) {
                job.Kind = JOB_ERROR;
                job.Error = "reason " + std::to_string(i);
                expected = "! " + job.Error;
            } else if (i % 11 == 2) {
                job.Kind = JOB_SKIPPED;
                job.Error = "skipped " + std::to_string(i);
                expected = "! " + job.Error;
            } else if (i % 13 == 4) {
                job.Path = Tree.Path() + "/absent" + std::to_string(i);
                expected = "! missing";
            } else if (i % 50 == 9) {
                job.Kind = JOB_STREAM;
                const std::string content(5000 + i, char('a' + i % 26));
                job.Path = Tree.Write(job.Name, content);
                expected = DigestOf(content);
            } else if (i % 61 == 5) {
                job.Kind = i % 2 ? JOB_LISTED : JOB_MALFORMED;
                expected = "unhashed";
            } else {
                const std::string content = "file " + std::to_string(i) + std::string(i * 37 % 9000, 'x');
                job.Path = Tree.Write(job.Name, content);
                expected = DigestOf(content);
            }
            Jobs.push_back(job);
            Expected.push_back({job.Name, expected});
        }
    }

    // Runs HashJobs over the first `count` jobs; `stopAt`: the delivery that
    // returns false (0: none).
    bool Run(size_t count, unsigned threads, bool progressShown, bool ahead, size_t stopAt = 0) {
        Seen.clear();
        Taken = 0;
        AskedAtEnd = 0;
        const TJobSource source = [&](TJob& job) {
            if (Taken == count) {
                ++AskedAtEnd;
                return false;
            }
            job = Jobs[Taken++];
            return true;
        };
        const TDeliver deliver = [&](const TJob& job, const THashOutcome& outcome) {
            std::string what = job.Kind == JOB_LISTED || job.Kind == JOB_MALFORMED ? "unhashed"
                               : outcome.Ok                                         ? outcome.Digest
                               : job.Kind == JOB_HASH && job.Error.empty() && !outcome.Error.empty()
                                   ? "! missing"
                                   : "! " + FailureReason(job, outcome);
            Seen.push_back({job.Name, what});
            return Seen.size() != stopAt;
        };
        THasher hasher;
        hasher.Processors = threads + 1;
        TProgress progress;
        ProgressStart(progress, progressShown);
        progress.Delay = 1e9;  // counted and ticked, never drawn
        const TJobsAhead known = [&] { return count - Taken; };
        return HashJobs(hasher, source, threads, progress, deliver, false, ahead ? known : TJobsAhead());
    }

    TempDir Tree;
    std::vector<TJob> Jobs;
    std::vector<TSeen> Expected;
    std::vector<TSeen> Seen;
    size_t Taken = 0;
    size_t AskedAtEnd = 0;  // calls of the source once it had none left
};

struct TRunCase {
    unsigned Threads;
    bool Progress;
    bool Ahead;  // the source tells how many jobs it holds
};

// One thread, where the files go through the calling thread's lanes; a
// pool of one worker (a progress line keeps moving); pools of several.
const TRunCase RUNS[] = {
    {1, false, false}, {1, true, false}, {2, false, false}, {2, true, true},
    {3, false, true},  {4, false, false}, {8, true, false},
};

std::string Shown(const TRunCase& run) {
    return "-j " + std::to_string(run.Threads) + (run.Progress ? ", progress" : "") + (run.Ahead ? ", ahead" : "");
}

TEST_F(SchedulerTree, DeliversEveryJobOnceInSourceOrderWithItsDigest) {
    for (const TRunCase& run : RUNS) {
        // The whole run, and a short one that ends before threads would pay.
        for (const size_t count : {Jobs.size(), size_t(20)}) {
            EXPECT_TRUE(Run(count, run.Threads, run.Progress, run.Ahead)) << Shown(run);
            EXPECT_EQ(Seen, std::vector<TSeen>(Expected.begin(), Expected.begin() + ptrdiff_t(count)))
                << Shown(run) << ", " << count << " jobs";
            EXPECT_EQ(AskedAtEnd, 1u) << Shown(run) << ": the source is not asked again once it has ended";
        }
    }
}

TEST_F(SchedulerTree, ADeliveryThatReturnsFalseEndsTheRunThere) {
    // In the first jobs (hashed one by one), at the large file that starts
    // a pool, and deep in the pool's run.
    for (const TRunCase& run : RUNS) {
        for (const size_t stopAt : {size_t(1), size_t(4), size_t(450)}) {
            EXPECT_FALSE(Run(Jobs.size(), run.Threads, run.Progress, run.Ahead, stopAt)) << Shown(run);
            EXPECT_EQ(Seen, std::vector<TSeen>(Expected.begin(), Expected.begin() + ptrdiff_t(stopAt)))
                << Shown(run) << ", stopped at " << stopAt;
        }
    }
}

TEST_F(SchedulerTree, ASourceThatYieldsNothingDeliversNothing) {
    for (const TRunCase& run : RUNS) {
        EXPECT_TRUE(Run(0, run.Threads, run.Progress, run.Ahead)) << Shown(run);
        EXPECT_TRUE(Seen.empty()) << Shown(run);
        EXPECT_EQ(AskedAtEnd, 1u) << Shown(run);
    }
}

}  // namespace
