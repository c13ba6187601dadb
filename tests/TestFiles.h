// Temporary files for tests, removed when the fixture ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return Dir; }
    // Writes `content` to a new file in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& content);
    // A sparse file of `size` zero bytes.
    std::string Sparse(const std::string& name, uint64_t size);

private:
    std::string Dir;
    std::vector<std::string> Files;
};
