// The walk and the list index as libraries, against a temporary tree: what
// a walk yields and leaves out, and what an index of its names finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ListIndex.h"
#include "TestFiles.h"
#include "Walk.h"

namespace fs = std::filesystem;

namespace {

// a, b/c, b/d/e, b/d/f.tmp, keep/g, skip/h, skip/deep/i, and loop/up leading
// back to loop (met again, it is reported as a loop).
class WalkTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* dir : {"b/d", "keep", "skip/deep", "loop"}) fs::create_directories(fs::path(Tree.Path()) / dir);
        for (const char* file : {"a", "b/c", "b/d/e", "b/d/f.tmp", "keep/g", "skip/h", "skip/deep/i"})
            Tree.Write(file, file);
        fs::create_directory_symlink("..", fs::path(Tree.Path()) / "loop" / "up");
    }

    // The jobs of a walk of the tree, each as its name below the tree, with
    // " !" after one that reports an error.
    std::vector<std::string> Walked(const std::vector<std::string>& patterns, bool follow) {
        TOptions options;
        options.Recursive = true;
        options.Follow = follow;
        options.Files = {Tree.Path()};
        for (const std::string& pattern : patterns) AddExclusion(options.Exclusions, pattern);
        TWalk walk{WalkSettings(options), TOperands(options)};
        std::vector<std::string> names;
        TJob job;
        while (NextWalkJob(walk, job)) {
            std::string name = job.Name.substr(Tree.Path().size() + 1);
            if (job.Kind == JOB_ERROR) name += " !";
            names.push_back(name);
        }
        return names;
    }

    TempDir Tree;
};

TEST_F(WalkTree, LeavesOutWhatTheExclusionsNameAndEntersNoExcludedFolder) {
    struct TCase {
        std::vector<std::string> Patterns;
        bool Follow;
        std::vector<std::string> Names;
    };
    const TCase cases[] = {
        {{}, false, {"a", "b/c", "b/d/e", "b/d/f.tmp", "keep/g", "skip/deep/i", "skip/h"}},
        // A base name anywhere, a folder with what lies below it, a path
        // anchored at the operand, a folder-only pattern that spares files.
        {{"*.tmp"}, false, {"a", "b/c", "b/d/e", "keep/g", "skip/deep/i", "skip/h"}},
        {{"skip"}, false, {"a", "b/c", "b/d/e", "b/d/f.tmp", "keep/g"}},
        {{"/b/d"}, false, {"a", "b/c", "keep/g", "skip/deep/i", "skip/h"}},
        {{"a/", "deep/"}, false, {"a", "b/c", "b/d/e", "b/d/f.tmp", "keep/g", "skip/h"}},
        // The last pattern that matches decides.
        {{"*", "!b", "!c"}, false, {"b/c"}},
        // Followed, the link back is met as a loop; with its folder
        // excluded, it is never entered, so nothing reports it.
        {{"keep", "skip", "b"}, true, {"a", "loop/up !"}},
        {{"keep", "skip", "b", "loop"}, true, {"a"}},
    };
    for (const TCase& c : cases) {
        std::string shown;
        for (const std::string& pattern : c.Patterns) shown += pattern + " ";
        EXPECT_EQ(Walked(c.Patterns, c.Follow), c.Names) << shown << (c.Follow ? "(followed)" : "");
    }
}

TEST_F(WalkTree, IndexOfAWalkFindsEachNameInTurnAndNoOther) {
    const std::string digest(40, '0');
    std::vector<std::string> names;
    std::string list;
    for (const std::string& name : Walked({"loop"}, false)) {
        names.push_back(Tree.Path() + "/" + name);
        list += digest + "  " + names.back() + "\n";
    }
    const std::string path = Tree.Write("list", list);

    TListIndex index;
    TListRead read;
    ASSERT_EQ(ReadListIndex(path, LIST_FOR_AUDIT, digest.size(), index, read, true), 0);
    ASSERT_EQ(index.Entries.size(), names.size());
    // In the walk's order each name is the guess; out of it, a look-up.
    size_t next = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(FindEntry(index, names[i], next), i) << names[i];
        EXPECT_EQ(next, i + 1);
    }
    for (size_t i = names.size(); i-- > 0;) {
        next = 0;
        EXPECT_EQ(FindEntry(index, names[i], next), i) << names[i];
    }
    for (const std::string& absent : {Tree.Path() + "/b", Tree.Path() + "/b/d/e/", Tree.Path() + "/A", std::string()}) {
        next = 0;
        EXPECT_EQ(FindEntry(index, absent, next), NOT_LISTED) << absent;
    }
    // A name added again keeps its entry and takes the new digest.
    size_t entry = 0;
    EXPECT_FALSE(AddEntry(index, names[2], std::string(40, '1'), entry));
    EXPECT_EQ(entry, 2u);
    EXPECT_EQ(EntryDigest(index, 2), std::string(40, '1'));
    EXPECT_TRUE(AddEntry(index, Tree.Path() + "/new", digest, entry));
    EXPECT_EQ(entry, names.size());
    next = 0;
    EXPECT_EQ(FindEntry(index, Tree.Path() + "/new", next), names.size());
}

// A JSON list read into the index: each name's last record stands, stamp
// and all (a later record without one takes it away), records before the
// first stamp get none, sizes of 4 GiB and more come back exact (replaced
// by a small one and the reverse), and a last record cut short is left out
// and where it starts noted.
TEST_F(WalkTree, StampsOfAJsonListByEntry) {
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
    const std::string head = "{\"name\":\"p\",\"digest\":\"" + a + "\"}\n"
                             "{\"name\":\"q\",\"digest\":\"" + a + "\",\"size\":3,\"mtime\":1,\"mtime_nsec\":5}\n"
                             "{\"name\":\"r\",\"digest\":\"" + a + "\",\"size\":4}\n"
                             "{\"name\":\"q\",\"digest\":\"" + b + "\"}\n"
                             "{\"name\":\"r\",\"digest\":\"" + c + "\",\"size\":5,\"mtime\":-1,\"mtime_nsec\":0}\n"
                             "{\"name\":\"s\",\"digest\":\"" + b + "\"}\n"
                             "{\"name\":\"u\",\"digest\":\"" + a + "\",\"size\":4294967293}\n"
                             "{\"name\":\"v\",\"digest\":\"" + a + "\",\"size\":4294967294,\"mtime\":2}\n"
                             "{\"name\":\"w\",\"digest\":\"" + a + "\",\"size\":9223372036854775807}\n"
                             "{\"name\":\"x\",\"digest\":\"" + a + "\",\"size\":4294967296}\n"
                             "{\"name\":\"y\",\"digest\":\"" + a + "\",\"size\":7}\n"
                             "{\"name\":\"x\",\"digest\":\"" + b + "\",\"size\":8}\n"
                             "{\"name\":\"y\",\"digest\":\"" + b + "\",\"size\":4294967295}\n";
    const std::string path = Tree.Write("list.jsonl", head + "{\"name\":\"t\",\"dig");
    TListIndex index;
    TListRead read;
    ASSERT_EQ(ReadListIndex(path, LIST_FOR_AUDIT, 40, index, read, false), 0);
    EXPECT_TRUE(read.Json);
    EXPECT_TRUE(read.Stamped);
    EXPECT_EQ(read.CutShortAt, (long long)head.size());
    struct TRow {
        const char* Name;
        const std::string& Digest;
        uint64_t Size;
        int64_t Time;
    } rows[] = {
        {"p", a, NO_SIZE, NO_TIME},
        {"q", b, NO_SIZE, NO_TIME},
        {"r", c, 5, -1'000'000'000},
        {"s", b, NO_SIZE, NO_TIME},
        {"u", a, 4294967293, NO_TIME},
        {"v", a, 4294967294, 2'000'000'000},
        {"w", a, 9223372036854775807, NO_TIME},
        {"x", b, 8, NO_TIME},
        {"y", b, 4294967295, NO_TIME},
    };
    ASSERT_EQ(index.Entries.size(), std::size(rows));
    for (const TRow& row : rows) {
        size_t next = 0;
        const size_t entry = FindEntry(index, row.Name, next);
        ASSERT_NE(entry, NOT_LISTED) << row.Name;
        EXPECT_EQ(EntryDigest(index, entry), row.Digest) << row.Name;
        EXPECT_EQ(EntryStamp(index, entry).Size, row.Size) << row.Name;
        EXPECT_EQ(EntryStamp(index, entry).Time, row.Time) << row.Name;
    }
}

}  // namespace
