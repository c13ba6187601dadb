/*
 * Makes a randomly named folder under the system's temporary directory and puts the test files in
 * it, so removing the folder removes them too.
 */
#include "TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = fs::temp_directory_path() / ("tiger160-" + std::to_string(rd()));
        // False means the folder already exists, so another number is tried rather than sharing
        // it; other errors throw.
        if (fs::create_directory(p)) {
            Dir = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(Dir, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) {
    const std::string path = (fs::path(Dir) / name).string();
    // Binary mode keeps newlines in the content unchanged on Windows.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

std::string TempDir::Sparse(const std::string& name, uint64_t size) {
    const std::string path = Write(name, "");
    fs::resize_file(path, size);  // extends with a hole where the file system can
    return path;
}
