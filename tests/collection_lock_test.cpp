// One program at a time on a collection: a second albry, or a rankit started by hand, on a
// collection that an albry has stops with one line before it takes the terminal; the first
// albry goes on unaffected, its own Sort still works, and a killed albry blocks nobody.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/lock.h"
#include "tests/albry_steps.h"
#include "tests/crash_collections.h"
#include "tests/unprivileged.h"

using namespace albry_test;

namespace {

// The process running program whose working directory is dir, or 0.
pid_t ProgramIn(const std::string& dir, const std::string& program)
{
    char real[4096];
    if (realpath(dir.c_str(), real) == nullptr) return 0;
    pid_t found = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::string base = std::string("/proc/") + e->d_name;
        char cwd[4096];
        ssize_t n = readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (n <= 0) continue;
        cwd[n] = 0;
        std::string comm = ReadFileBytes(base + "/comm");
        if (std::string(cwd) == real && comm == program + "\n") found = pid;
    }
    if (proc) closedir(proc);
    return found;
}

// A program that found the collection taken: the one line naming the holder, exit code 1,
// and never the sequence that would have taken the terminal.
void ExpectRefused(Terminal* term, const std::string& program, pid_t holder, const std::string& takeover)
{
    ASSERT_TRUE(WaitExit(term)) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), 1);
    const std::string& log = OutputLog(term);
    EXPECT_NE(log.find(program + ": ALBRY.DAT is in use by another albry (process " + std::to_string(holder) + ")."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(takeover), std::string::npos) << log;
    StopProgram(term);
}

// Starts a second albry in dir and expects the refusal naming the first.
void ExpectSecondAlbryRefused(const std::string& dir, pid_t first, std::function<void()> inChild = nullptr)
{
    ExpectRefused(StartAlbry(dir, {}, false, {}, std::move(inChild)), "albry", first, "\x1b[?1049h");
}

}  // namespace

TEST(CollectionLock, SecondAlbryAndHandStartedRankitAreRefusedTheFirstGoesOn)
{
    TempDir dir("lock-two");
    std::vector<DiscRecord> records = RandomCollection(77, 6, false);
    WriteCollection(dir.Path, records);
    Terminal* first = StartAlbry(dir.Path);
    pid_t pid = ProgramIn(dir.Path, "albry");
    ASSERT_NE(pid, 0);
    ExpectSecondAlbryRefused(dir.Path, pid);

    LaunchOptions options;
    options.Program = BinPath("rankit");
    options.Directory = dir.Path;
    ExpectRefused(StartProgram(options), "rankit", pid, "\x1b[2J");
    // An import rewrites the collection too: refused the same way, nothing added.
    WriteFileBytes(dir.File("more.csv"), "number,artist,title,media,media_name,note1,note2,note3,note4\r\n"
                                         "1,\"New\",\"Row\",\"C\",\"CD\",\"\",\"\",\"\",\"\"\r\n");
    LaunchOptions import;
    import.Program = BinPath("albry");
    import.Args = {"import", "more.csv"};
    import.Directory = dir.Path;
    ExpectRefused(StartProgram(import), "albry", pid, "\x1b[?1049h");
    EXPECT_TRUE(StateIn(dir.Path) == StateOf(records));

    // The first albry still works: its own Sort runs (the sorter takes over its lock), and a
    // deletion after it lands.
    PickCommand(first, 5);
    ASSERT_TRUE(WaitForText(first, "0 - Success, no errors.", 0, 60000)) << ScreenText(first);
    SendKeys(first, " ");
    PickCommand(first, 4);
    ASSERT_TRUE(WaitForTextAt(first, 4, 21, "Delete which record? (2-6) : ")) << ScreenText(first);
    SendKeys(first, KeyAltD + "2" + KeyEnter);
    AnswerBar(first, 4, 23, "Are you sure you want to delete Record #2 ? ", true);
    CutPause(first, "Record number 2 is now deleted.", 21);
    AnswerBar(first, 4, 23, "Delete another? ", false);
    // The sorter's lock went with it: the collection is still this albry's alone.
    ExpectSecondAlbryRefused(dir.Path, pid);
    EXPECT_EQ(QuitAlbry(first), 0);
    StopProgram(first);
    std::vector<DiscRecord> want = Sorted(records);
    want[1].RecNo = 0;
    EXPECT_TRUE(StateIn(dir.Path) == StateOf(want));

    // Once it has ended, the collection is free again.
    Terminal* again = StartAlbry(dir.Path);
    EXPECT_EQ(QuitAlbry(again), 0);
    StopProgram(again);
}

// Two directories whose ALBRY.DAT link to one file are one collection.
TEST(CollectionLock, LinksToOneFileShareTheLock)
{
    TempDir real("lock-real");
    TempDir a("lock-link-a");
    WriteCollection(real.Path, RandomCollection(78, 4, false), "music.dat");
    EXPECT_EQ(symlink((real.Path + "/music.dat").c_str(), a.File("ALBRY.DAT").c_str()), 0);
    Terminal* first = StartAlbry(real.Path, {}, true);
    // The real file is named music.dat, so this albry starts on a new ALBRY.DAT beside it:
    // still the same directory, which holds both real files and their scratch files.
    pid_t pid = ProgramIn(real.Path, "albry");
    ASSERT_NE(pid, 0);
    ExpectSecondAlbryRefused(a.Path, pid);
    EXPECT_EQ(QuitAlbry(first), 0);
    StopProgram(first);
}

// A lock of a killed albry is gone with it.
TEST(CollectionLock, KilledHolderBlocksNobody)
{
    TempDir dir("lock-killed");
    WriteCollection(dir.Path, RandomCollection(79, 3, false));
    Terminal* first = StartAlbry(dir.Path);
    SendSignal(first, SIGKILL);
    ASSERT_TRUE(WaitExit(first));
    StopProgram(first);
    Terminal* second = StartAlbry(dir.Path);
    EXPECT_EQ(QuitAlbry(second), 0);
    StopProgram(second);
    EXPECT_EQ(WaitChild(SpawnRankit(dir.Path)), 0);
}

// A hard link to the collection in another directory is the same collection: albry, a
// rankit and an import on it are refused, naming the albry that has it.
TEST(CollectionLock, HardLinkElsewhereIsTheSameCollection)
{
    TempDir a("lock-hard-a");
    TempDir b("lock-hard-b");
    std::vector<DiscRecord> records = RandomCollection(80, 5, false);
    WriteCollection(a.Path, records);
    ASSERT_EQ(link(a.File("ALBRY.DAT").c_str(), b.File("ALBRY.DAT").c_str()), 0);
    Terminal* first = StartAlbry(a.Path);
    pid_t pid = ProgramIn(a.Path, "albry");
    ASSERT_NE(pid, 0);
    ExpectSecondAlbryRefused(b.Path, pid);
    LaunchOptions rankit;
    rankit.Program = BinPath("rankit");
    rankit.Directory = b.Path;
    ExpectRefused(StartProgram(rankit), "rankit", pid, "\x1b[2J");

    // Sort and Pack replace the file: the lock goes with it to the new one, and a link made
    // to that is covered in turn.
    TempDir c("lock-hard-c");
    const std::pair<int, std::string> replacements[] = {{5, "0 - Success, no errors."},
                                                        {7, "Albry data file now packed."}};
    for (const auto& [command, done] : replacements) {
        SCOPED_TRACE(done);
        PickCommand(first, command);
        ASSERT_TRUE(WaitForText(first, done, 0, 60000)) << ScreenText(first);
        SendKeys(first, " ");
        ASSERT_TRUE(WaitForCommandBar(first)) << ScreenText(first);
        unlink(c.File("ALBRY.DAT").c_str());
        ASSERT_EQ(link(a.File("ALBRY.DAT").c_str(), c.File("ALBRY.DAT").c_str()), 0);
        ExpectSecondAlbryRefused(c.Path, pid);
    }
    EXPECT_EQ(QuitAlbry(first), 0);
    StopProgram(first);
    EXPECT_TRUE(StateIn(b.Path) == StateOf(records));
}

// A directory its user may write and enter but not read (mode 0300) is locked like any other.
TEST(CollectionLock, DirectoryThatCannotBeReadIsLockedToo)
{
    Unprivileged who;
    if (!FindUnprivileged(who) || !who.Needed) GTEST_SKIP() << "needs root to close a directory to its user";
    TempDir dir("lock-0300");
    WriteCollection(dir.Path, RandomCollection(81, 4, false));
    ASSERT_EQ(chown(dir.File("ALBRY.DAT").c_str(), who.Uid, who.Gid), 0);
    ASSERT_EQ(chown(dir.Path.c_str(), who.Uid, who.Gid), 0);
    ASSERT_EQ(chmod(dir.Path.c_str(), 0300), 0);
    auto drop = [who] { DropPrivileges(who); };
    Terminal* first = StartAlbry(dir.Path, {}, true, {}, drop);
    pid_t pid = ProgramIn(dir.Path, "albry");
    ASSERT_NE(pid, 0);
    ExpectSecondAlbryRefused(dir.Path, pid, drop);
    EXPECT_EQ(QuitAlbry(first), 0);
    StopProgram(first);
    chmod(dir.Path.c_str(), 0700);
}

// A user who may only read the collection takes every lock the kernel lets a reader take on
// its file and directory; the owner's albry, rankit and import go on all the same.
TEST(CollectionLock, ReaderCannotLockTheOwnerOut)
{
    Unprivileged who;
    if (!FindUnprivileged(who) || !who.Needed) GTEST_SKIP() << "needs root to be a second user";
    TempDir dir("lock-reader");
    chmod(dir.Path.c_str(), 0755);
    std::vector<DiscRecord> records = RandomCollection(82, 5, false);
    WriteCollection(dir.Path, records);
    chmod(dir.File("ALBRY.DAT").c_str(), 0644);
    // The lock file, as the owner's first albry leaves it.
    Terminal* owner = StartAlbry(dir.Path);
    EXPECT_EQ(QuitAlbry(owner), 0);
    StopProgram(owner);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t reader = fork();
    if (reader == 0) {
        DropPrivileges(who);
        int taken = 0;
        int d = open(dir.Path.c_str(), O_RDONLY | O_DIRECTORY);
        if (d >= 0 && flock(d, LOCK_EX | LOCK_NB) == 0) ++taken;
        int f = open(dir.File("ALBRY.DAT").c_str(), O_RDONLY);
        if (f >= 0 && flock(f, LOCK_EX | LOCK_NB) == 0) ++taken;
        int g = open(dir.File("ALBRY.DAT").c_str(), O_RDONLY);
        struct flock shared {};
        shared.l_type = F_RDLCK;
        if (g >= 0 && fcntl(g, F_OFD_SETLK, &shared) == 0) ++taken;
        int h = open(dir.File("ALBRY.DAT").c_str(), O_RDONLY);
        if (h >= 0 && fcntl(h, F_SETLK, &shared) == 0) ++taken;
        int l = open(dir.File(LockFileName).c_str(), O_RDONLY);
        if (l >= 0 && flock(l, LOCK_EX | LOCK_NB) == 0) taken += 100;  // must not be possible
        char report = static_cast<char>(taken);
        if (write(ready[1], &report, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    EXPECT_EQ(taken, 4) << "the reader took " << int(taken) << " of the four locks a reader can";

    Terminal* again = StartAlbry(dir.Path);
    // The reader's read lock kept the lock off the file itself; the packed file is locked.
    PickCommand(again, 7);
    ASSERT_TRUE(WaitForText(again, "Albry data file now packed.", 0, 60000)) << ScreenText(again);
    SendKeys(again, " ");
    ASSERT_TRUE(WaitForCommandBar(again)) << ScreenText(again);
    TempDir other("lock-reader-link");
    ASSERT_EQ(link(dir.File("ALBRY.DAT").c_str(), other.File("ALBRY.DAT").c_str()), 0);
    ExpectSecondAlbryRefused(other.Path, ProgramIn(dir.Path, "albry"));
    EXPECT_EQ(QuitAlbry(again), 0);
    StopProgram(again);
    EXPECT_EQ(WaitChild(SpawnRankit(dir.Path)), 0);
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    EXPECT_TRUE(StateIn(dir.Path) == StateOf(Sorted(records)));

    // The reader's own albry, on the other hand, is refused while the owner's runs.
    Terminal* first = StartAlbry(dir.Path);
    pid_t pid = ProgramIn(dir.Path, "albry");
    ASSERT_NE(pid, 0);
    ExpectSecondAlbryRefused(dir.Path, pid, [who] { DropPrivileges(who); });
    EXPECT_EQ(QuitAlbry(first), 0);
    StopProgram(first);
}
