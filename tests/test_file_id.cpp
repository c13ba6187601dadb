// Which file a name, a descriptor or an open file leads to (host/os/Platform.h):
// one identity for every name and link of one file, another for any other
// file, none for what is no regular file.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <string>

#include "Platform.h"
#include "TestFiles.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

void CloseDescriptor(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

TEST(FileId, EveryNameOfOneFileGivesOneIdentityAndOtherFilesAnother) {
    TempDir dir;
    const std::string file = dir.Write("list", "abc");
    const std::string other = dir.Write("other", "abc");  // same content, another file
    const std::string hard = dir.Path() + "/hard-link";
    // A hard link is a second directory entry for the same file, so its identity must equal that
    // of the first name.
    fs::create_hard_link(file, hard);
    std::vector<std::string> names = {file, hard, dir.Path() + "/./list"};
#ifndef _WIN32
    const std::string soft = dir.Path() + "/link";
    // The target is relative and is resolved from the link's own folder, so the link leads to the
    // list beside it whatever the current directory is.
    fs::create_symlink("list", soft);
    names.push_back(soft);
#endif
    TFileId expected, id;
    ASSERT_TRUE(PathFileId(file, expected));
    for (const std::string& name : names) {
        ASSERT_TRUE(PathFileId(name, id)) << name;
        EXPECT_TRUE(SameFile(id, expected)) << name;
    }
    ASSERT_TRUE(PathFileId(other, id));
    EXPECT_FALSE(SameFile(id, expected));

    // Opened, by either way the tool opens files.
    const int fd = OpenListFile(hard);
    ASSERT_GE(fd, 0);
    // id still holds the other file's identity from the check above, so a call that returned true
    // without filling it would fail the comparison.
    EXPECT_TRUE(DescriptorFileId(fd, id) && SameFile(id, expected));
    CloseDescriptor(fd);
    TTiger160File opened;
    std::string error;
    ASSERT_TRUE(OpenForReading(file, false, opened, error)) << error;
    TRecordStamp stamp;
    EXPECT_TRUE(OpenFileStatus(opened, id, stamp) && SameFile(id, expected));
    EXPECT_TRUE(CloseFile(opened));

    // Only the links made here are removed. The /./ spelling is no directory entry of its own:
    // removing it would delete the list itself.
    for (const std::string& name : names)
        if (name != file && name.find("/./") == std::string::npos) fs::remove(name);
}

TEST(FileId, NoneForWhatIsNoRegularFile) {
    TempDir dir;
    TFileId id;
    EXPECT_FALSE(PathFileId(dir.Path(), id));
    EXPECT_FALSE(PathFileId(dir.Path() + "/absent", id));
#ifdef _WIN32
    EXPECT_FALSE(PathFileId("NUL", id));
#else
    // The device exists and can be opened, so being found is not enough for an identity.
    EXPECT_FALSE(PathFileId("/dev/null", id));
    const std::string dangling = dir.Path() + "/dangling";
    // The link itself exists but its target does not, so following it ends at no file.
    fs::create_symlink("absent", dangling);
    EXPECT_FALSE(PathFileId(dangling, id));
    fs::remove(dangling);
#endif
}

TEST(FileId, AListMadeByOpeningIsKnownByItsDescriptor) {
    TempDir dir;
    const std::string path = dir.Path() + "/made";
    // Nothing above has made a file of this name, so the call has to create it.
    const int fd = OpenListForAppending(path);
    ASSERT_GE(fd, 0);
    TFileId byDescriptor, byPath;
    EXPECT_TRUE(DescriptorFileId(fd, byDescriptor));
    EXPECT_TRUE(PathFileId(path, byPath));
    EXPECT_TRUE(SameFile(byDescriptor, byPath));
    CloseDescriptor(fd);
    fs::remove(path);
}

}  // namespace
