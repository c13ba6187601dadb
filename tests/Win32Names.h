// Names of any length for the tests of Windows hosts: files and folders made
// and removed by their \\?\ names (the tests' own way past MAX_PATH).
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Files and folders behind names of any length, removed when it ends.
class TLongTree {
public:
    TLongTree() = default;
    TLongTree(const TLongTree&) = delete;
    TLongTree& operator=(const TLongTree&) = delete;
    ~TLongTree() {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            it->second ? RemoveDirectoryW(it->first.c_str()) : DeleteFileW(it->first.c_str());
    }

    // Creates the folder `name` and those on its way.
    void Folder(const std::string& name) { MakeFolders(Verbatim(name) + L"\\"); }

    // Creates the file `name` holding `content`, and the folders on its way.
    bool File(const std::string& name, const std::string& content) {
        const std::wstring path = Verbatim(name);
        MakeFolders(path);
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        made.emplace_back(path, false);
        DWORD written = 0;
        const bool ok = WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
        return CloseHandle(h) && ok && written == content.size();
    }

    static std::wstring Verbatim(const std::string& name) {
        std::wstring wide(name.size() + 1, L'\0');
        wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), int(wide.size()))) - 1);
        std::wstring full(32768, L'\0');
        full.resize(GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr));
        return L"\\\\?\\" + full;
    }

private:
    // Every folder of `path` up to its last backslash, after \\?\C:\.
    void MakeFolders(const std::wstring& path) {
        for (size_t at = path.find(L'\\', 7); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
            const std::wstring folder = path.substr(0, at);
            if (CreateDirectoryW(folder.c_str(), nullptr)) made.emplace_back(folder, true);
        }
    }

    std::vector<std::pair<std::wstring, bool>> made;  // path, and whether a folder
};

// `start` and then folders of 100 characters and a file name of `letter`s:
// n characters in all.
inline std::string NameOfLength(std::string start, size_t n, char letter = 'f') {
    while (n > start.size() + 1 + 100 + 1 + 20) start += "\\" + std::string(100, 'd');
    return start + "\\" + std::string(n - start.size() - 1, letter);
}

// Restores the current folder when the scope ends.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::string& path) {
        GetCurrentDirectoryA(MAX_PATH, saved);
        SetCurrentDirectoryA(path.c_str());
    }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;
    ~TCurrentFolder() { SetCurrentDirectoryA(saved); }

private:
    char saved[MAX_PATH] = {};
};
