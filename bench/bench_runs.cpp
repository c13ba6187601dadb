// Wall time of whole commands, taking turns: each repetition runs every
// command once, so that a change in the machine's load meets them all alike,
// in an order shuffled anew each time (fixed seed), so that no command always
// follows the same one: a short run right after a long one that read many
// files was seen 10-20 % slower. A command's own start-up is part of its time, and nothing else
// is (no shell around it). Prints one line per command: its seconds, one
// figure per repetition.
//   bench_runs REPS [@CPU] COMMAND [ARG]... [:: [@CPU] COMMAND [ARG]...]...
// @CPU pins that command to one processor. Standard output and error go to
// /dev/null; a command that fails ends the run with status 1.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TCommand {
    std::vector<char*> Argv;  // null-terminated
    int Cpu = -1;             // -1: not pinned
    std::vector<double> Seconds;
};

// Runs the command once; its wall time in seconds, or a negative value if it
// could not be started or did not exit with status 0.
double RunOnce(const TCommand& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child inherits the affinity set here; the parent's is restored after.
    cpu_set_t saved;
    const bool pin = command.Cpu >= 0 && sched_getaffinity(0, sizeof saved, &saved) == 0;
    if (pin) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(command.Cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, command.Argv[0], &actions, nullptr, command.Argv.data(), environ);
    if (pin) sched_setaffinity(0, sizeof saved, &saved);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::atoi(argv[1]) : 0;
    std::vector<TCommand> commands(1);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "::") {
            commands.emplace_back();
        } else if (arg.size() > 1 && arg[0] == '@' && commands.back().Argv.empty()) {
            commands.back().Cpu = std::atoi(arg.c_str() + 1);
        } else {
            commands.back().Argv.push_back(argv[i]);
        }
    }
    for (TCommand& command : commands) {
        if (command.Argv.empty() || reps < 1) {
            std::fprintf(stderr, "usage: bench_runs REPS [@CPU] COMMAND [ARG]... [:: [@CPU] COMMAND [ARG]...]...\n");
            return 2;
        }
        command.Argv.push_back(nullptr);
    }
    std::vector<size_t> order(commands.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::mt19937 random(160);
    for (int r = 0; r < reps; ++r) {
        std::shuffle(order.begin(), order.end(), random);
        for (const size_t index : order) {
            TCommand& command = commands[index];
            const double seconds = RunOnce(command);
            if (seconds < 0) {
                std::fprintf(stderr, "bench_runs: failed:");
                for (size_t k = 0; command.Argv[k]; ++k) std::fprintf(stderr, " %s", command.Argv[k]);
                std::fprintf(stderr, "\n");
                return 1;
            }
            command.Seconds.push_back(seconds);
        }
    }
    for (const TCommand& command : commands) {
        for (size_t r = 0; r < command.Seconds.size(); ++r) {
            std::printf("%s%.6f", r ? " " : "", command.Seconds[r]);
        }
        std::printf("\n");
    }
    return 0;
}
