// albry export -o writes where it is pointed, as a shell's > would: into a device, a FIFO or a
// descriptor as they stand, a regular file replaced beside itself; a directory, a block device,
// a link to nothing and the collection under any name are refused with one line and nothing
// written. And only a regular file is a collection: a FIFO or a directory named ALBRY.DAT is
// refused by every program at once, never waited on and never replaced.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "tests/crash_collections.h"
#include "tests/exchange_run.h"
#include "tests/unprivileged.h"

using namespace albry_test;

namespace {

constexpr unsigned HangSeconds = 20;  // a program still running then is stopped as hung

// albry with args in dir, ended by SIGALRM if it hangs.
Outcome RunBounded(const std::string& dir, const std::vector<std::string>& args)
{
    return RunAlbry(dir, args, [] { alarm(HangSeconds); });
}

struct Fixture {
    TempDir Dir{"export-target"};
    std::string Csv;  // the export as standard output gets it
    explicit Fixture(const std::string& dataName = "ALBRY.DAT")
    {
        WriteCollection(Dir.Path, RandomCollection(2201, 5, false), dataName);
        Outcome o = RunBounded(Dir.Path, {"export"});
        EXPECT_EQ(o.Code, 0) << o.Err;
        Csv = o.Out;
    }
};

mode_t KindOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Reads a FIFO to its end on a thread, as a reader started before the export would; gives up
// after HangSeconds without a byte.
struct FifoReader {
    std::string Got;
    std::thread Reader;
    explicit FifoReader(const std::string& path)
    {
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        Reader = std::thread([this, fd] {
            char buf[4096];
            pollfd p{fd, POLLIN, 0};
            while (fd >= 0 && poll(&p, 1, HangSeconds * 1000) > 0) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0 && !(n < 0 && errno == EAGAIN)) break;
                if (n > 0) Got.append(buf, static_cast<size_t>(n));
            }
            if (fd >= 0) close(fd);
        });
    }
    std::string Finish()
    {
        Reader.join();
        return Got;
    }
};

struct TargetCase {
    const char* Name;
    std::function<bool(Fixture&)> Make;  // false: cannot be made here
    std::string Output;                  // the -o argument
    int Code;
    mode_t KindAfter;  // what stands at the name afterwards (0: nothing)
    bool OnStdout;     // the export comes out on standard output
};

TEST(ExportTarget, WritesWherePointedAndRefusesWhatItMustNotReplace)
{
    const TargetCase cases[] = {
        {"device node",
         [](Fixture& f) { return mknod(f.Dir.File("nulldev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, "nulldev",
         0, S_IFCHR, false},
        {"link to this process's standard output",
         [](Fixture& f) { return symlink("/proc/self/fd/1", f.Dir.File("out").c_str()) == 0; }, "out", 0, S_IFLNK,
         true},
        {"/dev/stdout", [](Fixture&) { return true; }, "/dev/stdout", 0, 0, true},
        {"-", [](Fixture&) { return true; }, "-", 0, 0, true},
        {"dangling link", [](Fixture& f) { return symlink("nowhere.csv", f.Dir.File("out").c_str()) == 0; }, "out", 2,
         S_IFLNK, false},
        {"directory", [](Fixture& f) { return mkdir(f.Dir.File("out").c_str(), 0755) == 0; }, "out", 2, S_IFDIR, false},
        {"block device",
         [](Fixture& f) { return mknod(f.Dir.File("blockdev").c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0; },
         "blockdev", 2, S_IFBLK, false},
        {"/dev/full", [](Fixture&) { return access("/dev/full", W_OK) == 0; }, "/dev/full", 101, 0, false},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        if (!c.Make(f)) {
            std::printf("skipped: %s cannot be made here\n", c.Name);
            continue;
        }
        std::vector<std::string> before = DirEntries(f.Dir.Path);
        Outcome o = RunBounded(f.Dir.Path, {"export", "-o", c.Output});
        EXPECT_EQ(o.Code, c.Code) << o.Err;
        EXPECT_EQ(o.Out, c.OnStdout ? f.Csv : "");
        EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), c.Code != 0 ? 1 : 0) << o.Err;
        // Nothing was put beside it, and nothing in its place.
        EXPECT_EQ(DirEntries(f.Dir.Path), before);
        EXPECT_EQ(KindOf(f.Dir.File(c.Output)), c.KindAfter);
        EXPECT_EQ(ReadFileBytes(f.Dir.File("ALBRY.DAT")).size(), 5u * RecordSize);
    }
}

// The report names the file asked for, not the scratch name beside it.
TEST(ExportTarget, MissingDirectoryIsReportedByTheNameGiven)
{
    Fixture f;
    std::vector<std::string> before = DirEntries(f.Dir.Path);
    Outcome o = RunBounded(f.Dir.Path, {"export", "-o", "nodir/out.csv"});
    EXPECT_EQ(o.Code, 2) << o.Err;
    EXPECT_EQ(o.Err.rfind("albry: runtime error 2 (file not found): nodir/out.csv: cannot create", 0), 0u) << o.Err;
    EXPECT_EQ(o.Err.find(".albry-new"), std::string::npos) << o.Err;
    EXPECT_EQ(DirEntries(f.Dir.Path), before);
}

TEST(ExportTarget, FifoWithAReaderGetsTheExport)
{
    Fixture f;
    ASSERT_EQ(mkfifo(f.Dir.File("pipe").c_str(), 0644), 0);
    FifoReader reader(f.Dir.File("pipe"));
    Outcome o = RunBounded(f.Dir.Path, {"export", "-o", "pipe"});
    EXPECT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(reader.Finish(), f.Csv);
    EXPECT_EQ(KindOf(f.Dir.File("pipe")), static_cast<mode_t>(S_IFIFO));
}

// A user who may not write /dev itself still writes to its own standard output.
TEST(ExportTarget, StandardOutputByNameForAnyUser)
{
    Unprivileged who;
    if (!FindUnprivileged(who) || !who.Needed) GTEST_SKIP() << "needs root to be another user";
    Fixture f;
    chmod(f.Dir.Path.c_str(), 0755);
    chmod(f.Dir.File("ALBRY.DAT").c_str(), 0644);
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        Outcome o = RunAlbry(f.Dir.Path, {"export", "-o", name}, [who] {
            alarm(HangSeconds);
            DropPrivileges(who);
        });
        EXPECT_EQ(o.Code, 0) << o.Err;
        EXPECT_EQ(o.Out, f.Csv);
    }
}

// A link to a regular file stays a link: its target gets the export, in its own directory.
TEST(ExportTarget, LinkToAFileReplacesTheTargetAndKeepsTheLink)
{
    Fixture f;
    TempDir other("export-target-other");
    WriteFileBytes(other.File("old.csv"), "old\n");
    ASSERT_EQ(symlink(other.File("old.csv").c_str(), f.Dir.File("out").c_str()), 0);
    Outcome o = RunBounded(f.Dir.Path, {"export", "-o", "out"});
    EXPECT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(KindOf(f.Dir.File("out")), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(ReadFileBytes(other.File("old.csv")), f.Csv);
    EXPECT_EQ(DirEntries(other.Path), std::vector<std::string>{"old.csv"});
}

// Every name the case-blind lookup finds, or would find once written, is the collection.
TEST(ExportTarget, TheCollectionUnderAnyNameIsRefused)
{
    Fixture f("albry.dat");
    const std::string bytes = ReadFileBytes(f.Dir.File("albry.dat"));
    ASSERT_EQ(symlink("albry.dat", f.Dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink("ALBRY.DAT", f.Dir.File("to-variant").c_str()), 0);
    ASSERT_EQ(link(f.Dir.File("albry.dat").c_str(), f.Dir.File("hard").c_str()), 0);
    std::vector<std::string> before = DirEntries(f.Dir.Path);
    const char* names[] = {"ALBRY.DAT", "Albry.Dat", "./ALBRY.DAT", "albry.dat", "link", "hard", "/dev/fd/5"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Outcome o = RunAlbry(f.Dir.Path, {"export", "-o", name}, [&] {
            alarm(HangSeconds);
            int fd = open("albry.dat", O_RDWR);
            if (fd >= 0 && fd != 5) dup2(fd, 5);
        });
        EXPECT_EQ(o.Code, 2) << o.Err;
        EXPECT_TRUE(Holds(o.Err, "is the collection itself")) << o.Err;
        EXPECT_EQ(DirEntries(f.Dir.Path), before);
        EXPECT_EQ(ReadFileBytes(f.Dir.File("albry.dat")), bytes);
    }
    // Standard output that is the collection, as >> ALBRY.DAT makes it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export"}, {"export", "-o", "-"}}) {
        Outcome o = RunAlbry(f.Dir.Path, args, [] {
            alarm(HangSeconds);
            int fd = open("albry.dat", O_WRONLY | O_APPEND);
            if (fd >= 0) dup2(fd, 1);
        });
        EXPECT_EQ(o.Code, 2) << o.Err;
        EXPECT_TRUE(Holds(o.Err, "standard output is the collection itself")) << o.Err;
        EXPECT_EQ(ReadFileBytes(f.Dir.File("albry.dat")), bytes);
    }
    // A link to the variant that does not exist yet names nothing: refused too.
    Outcome o = RunBounded(f.Dir.Path, {"export", "-o", "to-variant"});
    EXPECT_EQ(o.Code, 2) << o.Err;
    EXPECT_EQ(DirEntries(f.Dir.Path), before);
}

// A FIFO or a directory named ALBRY.DAT: every program refuses it at once with its runtime
// error (100, or 5 for a directory), and it is still there afterwards.
TEST(CollectionKind, FifoOrDirectoryIsRefusedByEveryProgramWithoutWaiting)
{
    struct Kind {
        const char* Name;
        mode_t Type;
        int Error;
    };
    const Kind kinds[] = {{"FIFO", S_IFIFO, 100}, {"directory", S_IFDIR, 5}};
    const std::vector<std::vector<std::string>> commands = {
        {"export"}, {"export", "-o", "out.csv"}, {"import", "--dry-run", "in.csv"}, {"import", "in.csv"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.Name);
        TempDir dir("collection-kind");
        ASSERT_EQ(k.Type == S_IFIFO ? mkfifo(dir.File("ALBRY.DAT").c_str(), 0644)
                                    : mkdir(dir.File("ALBRY.DAT").c_str(), 0755),
                  0);
        WriteFileBytes(dir.File("in.csv"), "number,artist,title,media,media_name,note1,note2,note3,note4\r\n"
                                           "1,\"New\",\"Row\",\"C\",\"CD\",\"\",\"\",\"\",\"\"\r\n");
        for (const auto& args : commands) {
            SCOPED_TRACE(args.back());
            Outcome o = RunBounded(dir.Path, args);
            EXPECT_EQ(o.Code, k.Error) << o.Err;
            EXPECT_TRUE(Holds(o.Err, "albry: runtime error " + std::to_string(k.Error) + " ")) << o.Err;
            EXPECT_EQ(o.Out, "");
            EXPECT_EQ(KindOf(dir.File("ALBRY.DAT")), k.Type);
            EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "in.csv"}));
        }
        pid_t rankit = SpawnRankit(dir.Path, [] {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        });
        EXPECT_EQ(WaitChild(rankit, HangSeconds * 1000), k.Error);
        Terminal* term = StartAlbry(dir.Path, {}, false);
        EXPECT_TRUE(WaitExit(term, HangSeconds * 1000)) << ScreenText(term);
        EXPECT_EQ(ExitCode(term), k.Error);
        StopProgram(term);
        EXPECT_EQ(KindOf(dir.File("ALBRY.DAT")), k.Type);
    }
}

// A link named ALBRY.DAT that leads nowhere is not replaced by an import's new collection.
TEST(CollectionKind, ImportKeepsALinkToNothing)
{
    TempDir dir("collection-dangling");
    ASSERT_EQ(symlink("nowhere.dat", dir.File("ALBRY.DAT").c_str()), 0);
    WriteFileBytes(dir.File("in.csv"), "number,artist,title,media,media_name,note1,note2,note3,note4\r\n"
                                       "1,\"New\",\"Row\",\"C\",\"CD\",\"\",\"\",\"\",\"\"\r\n");
    Outcome o = RunBounded(dir.Path, {"import", "in.csv"});
    EXPECT_EQ(o.Code, 2) << o.Err;
    EXPECT_EQ(KindOf(dir.File("ALBRY.DAT")), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "in.csv"}));
}

// A file albry would not open (shorter than one record) is not exported: albry's refusal and
// exit code, nothing on standard output, to a file or not.
TEST(CollectionKind, ExportOfAFileAlbryRefusesGivesItsRefusal)
{
    TempDir dir("collection-short");
    WriteFileBytes(dir.File("ALBRY.DAT"), std::string(100, 'x'));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export"}, {"export", "-o", "out.csv"}}) {
        Outcome o = RunBounded(dir.Path, args);
        EXPECT_EQ(o.Code, 1) << o.Err;
        EXPECT_EQ(o.Out, "");
        EXPECT_TRUE(Holds(o.Err, "ALBRY.DAT holds no whole record (100 bytes)")) << o.Err;
        EXPECT_EQ(DirEntries(dir.Path), std::vector<std::string>{"ALBRY.DAT"});
    }
}

}  // namespace
