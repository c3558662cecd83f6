// The new file that albry import and albry export -o write beside the file they replace:
// the leftovers of killed runs are removed first, and nothing else is; a file of another
// owner is never given to the user who replaces it.
#include <sys/file.h>

#include "tests/crash_collections.h"
#include "tests/exchange_run.h"
#include "tests/unprivileged.h"

using namespace albry_test;

namespace {

enum class Kind { File, Locked, Link, Directory, OtherOwner, SecondName };

struct Planted {
    const char* Name;
    Kind What;
    bool Stale;  // a leftover, to be removed
};

// Leftovers and what may stand beside them: names of another pattern (rankit's included),
// a link, a directory, another user's file, one that a live process holds, and a second
// (hard) name of the file replaced, whose removal would change that file under the writer.
const std::vector<Planted> Plants = {
    {".albry-new-AbC123", Kind::File, true},        {".albry-new-000000", Kind::File, true},
    {".albry-new-notes.txt", Kind::File, false},    {".albry-new-ab12", Kind::File, false},
    {"albry-new-XyZ789", Kind::File, false},        {".rankit-AbC123", Kind::File, false},
    {".albry-new-Locked", Kind::Locked, false},     {".albry-new-Link01", Kind::Link, false},
    {".albry-new-Dir001", Kind::Directory, false},  {".albry-new-Other1", Kind::OtherOwner, false},
    {".albry-new-Twin01", Kind::SecondName, false},
};

// Plants the entries in dir, each this run's user's (the runner's) but the other owner's;
// the descriptor returned holds the locked one. replaced is the file the run replaces.
int Plant(const std::string& dir, const Unprivileged& runner, const std::string& replaced)
{
    int held = -1;
    for (const Planted& p : Plants) {
        std::string path = dir + "/" + p.Name;
        if (p.What == Kind::Link) {
            EXPECT_EQ(symlink((dir + "/.albry-new-000000").c_str(), path.c_str()), 0);
        } else if (p.What == Kind::Directory) {
            EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (p.What == Kind::SecondName) {
            EXPECT_EQ(link(replaced.c_str(), path.c_str()), 0);
        } else {
            WriteFileBytes(path, std::string(4170, 'x'));
        }
        if (runner.Needed && p.What != Kind::OtherOwner) {
            EXPECT_EQ(lchown(path.c_str(), runner.Uid, runner.Gid), 0) << p.Name;
        }
        if (p.What == Kind::Locked) {
            held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(flock(held, LOCK_EX), 0);
        }
    }
    return held;
}

void ExpectOnlyStaleRemoved(const std::string& dir, const Unprivileged& runner)
{
    for (const Planted& p : Plants) {
        // Without root there is no other owner to give a file to.
        if (p.What == Kind::OtherOwner && !runner.Needed) continue;
        struct stat st;
        bool there = lstat((dir + "/" + p.Name).c_str(), &st) == 0;
        EXPECT_EQ(there, !p.Stale) << p.Name;
    }
}

struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const char* WrittenDir;  // where the replaced file is, under the collection's directory
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class ExchangeLeftovers : public testing::TestWithParam<Case> {};

// Run as nobody where the test is root, so that only the rules keep another user's file:
// the directories are open to all.
TEST_P(ExchangeLeftovers, StaleNewFilesGoOtherFilesStay)
{
    const Case& c = GetParam();
    Unprivileged runner;
    if (!FindUnprivileged(runner)) GTEST_SKIP() << NoUnprivileged;
    TempDir dir("exchange-leftovers");
    WriteCollection(dir.Path, NumberedRecords(3));
    {
        TempDir source("exchange-leftovers-source");
        WriteCollection(source.Path, NumberedRecords(5));
        WriteFileBytes(dir.File("in.csv"), RunAlbry(source.Path, {"export"}).Out);
    }
    std::string written = dir.Path + "/" + c.WrittenDir;
    if (std::string(c.WrittenDir) != ".") {
        ASSERT_EQ(mkdir(written.c_str(), 0777), 0);
    }
    for (const std::string& d : {dir.Path, written})
        ASSERT_EQ(chmod(d.c_str(), 0777), 0);
    if (runner.Needed) {
        ASSERT_EQ(chown(dir.File("ALBRY.DAT").c_str(), runner.Uid, runner.Gid), 0);
    }
    // The file replaced is there before: the collection, or an old export.
    std::string replaced = std::string(c.WrittenDir) == "." ? dir.File("ALBRY.DAT") : written + "/out.csv";
    if (std::string(c.WrittenDir) != ".") WriteFileBytes(replaced, "old contents\n");
    int held = Plant(written, runner, replaced);

    Outcome o = RunAlbry(dir.Path, c.Args, [runner] { DropPrivileges(runner); });
    close(held);
    EXPECT_EQ(o.Code, 0) << o.Err;
    ExpectOnlyStaleRemoved(written, runner);
    if (std::string(c.WrittenDir) == ".") {
        EXPECT_EQ(ReadCollection(dir.Path).size(), 8u);
    } else {
        EXPECT_TRUE(Holds(ReadFileBytes(written + "/out.csv"), "\"Artist 3\""));
    }
}

INSTANTIATE_TEST_SUITE_P(BothWriters, ExchangeLeftovers,
                         testing::Values(Case{"Import", {"import", "--allow-duplicates", "in.csv"}, "."},
                                         Case{"ExportOutput", {"export", "-o", "out/out.csv"}, "out"}),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.Name); });

// A user who may write another user's file through its group cannot give the new file
// that owner: the program stops before it writes, and the file stays as it was, the owner's.
struct OwnerCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Replaced;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.Name; }

class ExchangeOwner : public testing::TestWithParam<OwnerCase> {};

TEST_P(ExchangeOwner, FileOfAnotherOwnerIsNotGivenAway)
{
    const OwnerCase& c = GetParam();
    Unprivileged runner;
    if (!FindUnprivileged(runner) || !runner.Needed) GTEST_SKIP() << "needs root to make another user's file";
    TempDir dir("exchange-owner");
    WriteCollection(dir.Path, NumberedRecords(3));
    WriteFileBytes(dir.File("in.csv"), RunAlbry(dir.Path, {"export"}).Out);
    WriteFileBytes(dir.File("out.csv"), "old contents\n");
    const std::string replaced = dir.File(c.Replaced);
    const std::string before = ReadFileBytes(replaced);
    for (const std::string& path : {dir.Path, replaced})
        ASSERT_EQ(chown(path.c_str(), 0, runner.Gid), 0);
    chmod(dir.Path.c_str(), 0775);
    chmod(replaced.c_str(), 0664);

    Outcome o = RunAlbry(dir.Path, c.Args, [runner] { DropPrivileges(runner); });
    EXPECT_EQ(o.Code, 5) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "albry: runtime error 5 (access denied): " + std::string(c.Replaced) +
                                 ": cannot give the new file its owner and group"))
        << o.Err;
    EXPECT_TRUE(ReadFileBytes(replaced) == before) << "the file changed";
    struct stat st;
    ASSERT_EQ(stat(replaced.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, runner.Gid);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "in.csv", "out.csv"}));
}

INSTANTIATE_TEST_SUITE_P(BothWriters, ExchangeOwner,
                         testing::Values(OwnerCase{"Import", {"import", "--allow-duplicates", "in.csv"}, "ALBRY.DAT"},
                                         OwnerCase{"ExportOutput", {"export", "-o", "out.csv"}, "out.csv"}),
                         [](const testing::TestParamInfo<OwnerCase>& p) { return std::string(p.param.Name); });

// Exports to one directory at the same time: each removes leftovers there while the others
// write, and none takes another's live new file for one.
TEST(ExchangeNewFiles, ExportsAtTheSameTimeToOneDirectoryAllSucceed)
{
    TempDir dir("exchange-together");
    WriteCollection(dir.Path, RandomCollection(17, 3000));
    const std::string wanted = RunAlbry(dir.Path, {"export"}).Out;
    constexpr int Together = 12;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::pair<pid_t, std::pair<int, int>>> runs;
        for (int i = 0; i < Together; ++i) {
            int out[2], err[2];
            pid_t pid = SpawnAlbry(dir.Path, {"export", "-o", "out" + std::to_string(i) + ".csv"}, out, err);
            ASSERT_GT(pid, 0);
            runs.push_back({pid, {out[0], err[0]}});
        }
        for (auto& [pid, fds] : runs) {
            Outcome o = Collect(pid, fds.first, fds.second);
            EXPECT_EQ(o.Code, 0) << o.Err;
        }
    }
    std::vector<std::string> names = DirEntries(dir.Path);
    EXPECT_EQ(names.size(), Together + 1u);
    for (int i = 0; i < Together; ++i)
        EXPECT_TRUE(ReadFileBytes(dir.File("out" + std::to_string(i) + ".csv")) == wanted) << i;
}

}  // namespace
