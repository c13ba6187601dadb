#include "Walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform.h"

namespace fs = std::filesystem;

namespace {

TJob ErrorJob(const std::string& name, const std::string& reason) {
    TJob job;
    job.Kind = JOB_ERROR;
    job.Name = name;
    job.Error = reason;
    return job;
}

std::string Join(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Appends the regular files below `dir`, entries sorted by name. `ancestors`
// holds the canonical paths of the directories being walked, so that a
// followed link back up is not walked for ever.
void WalkDirectory(const TOptions& options, const std::string& dir, std::vector<fs::path>& ancestors,
                   std::vector<TJob>& jobs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        jobs.push_back(ErrorJob(dir, ec.message()));
        return;
    }
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) jobs.push_back(ErrorJob(dir, ec.message()));
    std::sort(names.begin(), names.end());

    for (const std::string& entry : names) {
        const std::string path = Join(dir, entry);
        const fs::file_status link = fs::symlink_status(path, ec);
        if (ec) {
            jobs.push_back(ErrorJob(path, ec.message()));
            continue;
        }
        if (fs::is_symlink(link) && !options.Follow) continue;
        const fs::file_status status = fs::is_symlink(link) ? fs::status(path, ec) : link;
        if (ec) {
            jobs.push_back(ErrorJob(path, ec.message()));
            continue;
        }
        if (fs::is_directory(status)) {
            const fs::path real = fs::canonical(path, ec);
            if (ec) {
                jobs.push_back(ErrorJob(path, ec.message()));
            } else if (std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) {
                jobs.push_back(ErrorJob(path, "directory loop, not walked again"));
            } else {
                ancestors.push_back(real);
                WalkDirectory(options, path, ancestors, jobs);
                ancestors.pop_back();
            }
        } else if (fs::is_regular_file(status)) {
            jobs.push_back(FileJob(path));
        }
        // Devices, pipes and sockets met while walking are not files to hash.
    }
}

}  // namespace

TJob FileJob(const std::string& name) {
    TJob job;
    job.Name = name;
    job.Path = name;
    if (name == "-") {
        std::string error;
        if (!StandardInputPath(job.Path, error)) return ErrorJob(name, error);
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(job.Path, ec);
    job.Size = ec ? 0 : uint64_t(size);
    return job;
}

std::vector<TJob> CollectJobs(const TOptions& options) {
    std::vector<TJob> jobs;
    for (const std::string& name : options.Files) {
        if (name == "-") {
            jobs.push_back(FileJob(name));
            continue;
        }
        std::error_code ec;
        const fs::file_status status = fs::status(name, ec);
        if (ec) {
            jobs.push_back(ErrorJob(name, ec.message()));
        } else if (fs::is_directory(status)) {
            if (!options.Recursive) {
                jobs.push_back(ErrorJob(name, "Is a directory"));
                continue;
            }
            std::vector<fs::path> ancestors{fs::canonical(name, ec)};
            WalkDirectory(options, name, ancestors, jobs);
        } else {
            // Everything else goes to the plug-in, which decides what it can read.
            jobs.push_back(FileJob(name));
        }
    }
    return jobs;
}
