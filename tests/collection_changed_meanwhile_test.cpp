// Pack and import put their new file in place only over the file they read: a collection
// changed by another program meanwhile (written in place, with or without its modification
// time put back, grown, cut short, replaced by a rename) is refused with error 100 and left
// exactly as that program made it. The moment is made exact by holding the program in a read
// (fanotify permission events, for root): Pack's second block of its pass, import's first
// read of the file it imports, both after the collection itself was read.
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/crash_collections.h"
#include "tests/crash_steps.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

enum class Change { InPlace, TimeKept, Grown, CutShort, Replaced };

struct ChangeCase {
    const char* Name;
    Change What;
};

const ChangeCase Changes[] = {{"written in place", Change::InPlace},
                              {"written in place, its modification time put back", Change::TimeKept},
                              {"grown", Change::Grown},
                              {"cut short", Change::CutShort},
                              {"replaced by a rename", Change::Replaced}};

// Holds the reads of one file: while the count-th is held the change is made, and every
// read is let through.
struct ReadGate {
    int Fd = -1;
    bool Open(const std::string& path)
    {
        Fd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        return Fd >= 0 && fanotify_mark(Fd, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) == 0;
    }
    // Answers until done; true when the change was made.
    bool Serve(int count, const std::function<void()>& change, const std::function<bool()>& done)
    {
        int reads = 0;
        bool changed = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pollfd p{Fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            alignas(fanotify_event_metadata) char buf[4096];
            ssize_t n = read(Fd, buf, sizeof buf);
            for (auto* e = reinterpret_cast<fanotify_event_metadata*>(buf); FAN_EVENT_OK(e, n);
                 e = FAN_EVENT_NEXT(e, n)) {
                if (++reads == count && !changed) {
                    change();
                    changed = true;
                }
                fanotify_response allow{e->fd, FAN_ALLOW};
                EXPECT_EQ(write(Fd, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
                close(e->fd);
            }
        }
        return changed;
    }
    ~ReadGate()
    {
        if (Fd >= 0) close(Fd);
    }
};

// The collection as the other program leaves it, and the change made through a descriptor
// opened before the gate (an open of the held file would wait for this very process).
struct OtherProgram {
    std::string Dir;
    int Held = -1;
    std::string Left;  // the bytes it leaves
    OtherProgram(const std::string& dir, const std::string& bytes, Change what) : Dir(dir)
    {
        Held = open((dir + "/ALBRY.DAT").c_str(), O_RDWR | O_CLOEXEC);
        Left = bytes;
        DiscRecord changed;
        std::memcpy(&changed, bytes.data() + RecordSize, RecordSize);
        SetText(changed.Title, "Changed meanwhile");
        std::string record(reinterpret_cast<const char*>(&changed), RecordSize);
        switch (what) {
        case Change::InPlace:
        case Change::TimeKept:
        case Change::Replaced:
            Left.replace(RecordSize, RecordSize, record);
            break;
        case Change::Grown:
            Left += record;
            break;
        case Change::CutShort:
            Left.resize(bytes.size() - RecordSize);
            break;
        }
        What = what;
    }
    void Make()
    {
        if (What == Change::Replaced) {
            WriteFileBytes(Dir + "/replacement", Left);
            EXPECT_EQ(rename((Dir + "/replacement").c_str(), (Dir + "/ALBRY.DAT").c_str()), 0);
        } else if (What == Change::TimeKept) {
            // As a copy that keeps times does: only the status-change time tells.
            struct stat was;
            ASSERT_EQ(fstat(Held, &was), 0);
            EXPECT_EQ(pwrite(Held, Left.data(), Left.size(), 0), static_cast<ssize_t>(Left.size()));
            const timespec times[2] = {was.st_atim, was.st_mtim};
            EXPECT_EQ(futimens(Held, times), 0);
        } else if (What == Change::CutShort) {
            EXPECT_EQ(ftruncate(Held, static_cast<off_t>(Left.size())), 0);
        } else {
            EXPECT_EQ(pwrite(Held, Left.data(), Left.size(), 0), static_cast<ssize_t>(Left.size()));
        }
    }
    ~OtherProgram()
    {
        if (Held >= 0) close(Held);
    }
    Change What;
};

TEST(ChangedMeanwhile, PackLeavesTheOtherProgramsChange)
{
    if (geteuid() != 0) GTEST_SKIP() << "holding albry in its reads takes root (fanotify)";
    for (const ChangeCase& c : Changes) {
        SCOPED_TRACE(c.Name);
        TempDir dir("changed-pack");
        Scenario s = MakeScenario(Op::Pack, 4401, 2000);
        WriteCollection(dir.Path, s.Before);
        OtherProgram other(dir.Path, RecordBytes(s.Before), c.What);
        Terminal* term = StartAlbry(dir.Path);
        std::string confirm = DriveToConfirm(term, Op::Pack, s);
        ReadGate gate;
        if (!gate.Open(dir.File("ALBRY.DAT"))) {
            StopProgram(term);
            GTEST_SKIP() << "no fanotify read permission events here";
        }
        SendKeys(term, confirm);
        EXPECT_TRUE(gate.Serve(
            2, [&] { other.Make(); },
            [&] {
                return WaitUntil(
                    term, [&] { return ExitCode(term) >= 0; }, 1);
            }));
        close(gate.Fd);
        gate.Fd = -1;
        ASSERT_TRUE(WaitExit(term)) << ScreenText(term);
        EXPECT_EQ(ExitCode(term), 100) << OutputLog(term);
        EXPECT_TRUE(Holds(OutputLog(term), "albry: runtime error 100 ")) << OutputLog(term);
        StopProgram(term);
        EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == other.Left) << "the change was undone";
        EXPECT_EQ(DirEntries(dir.Path), std::vector<std::string>{"ALBRY.DAT"});
    }
}

TEST(ChangedMeanwhile, ImportLeavesTheOtherProgramsChange)
{
    if (geteuid() != 0) GTEST_SKIP() << "holding albry in its reads takes root (fanotify)";
    for (const ChangeCase& c : Changes) {
        SCOPED_TRACE(c.Name);
        TempDir dir("changed-import");
        std::vector<DiscRecord> records = RandomCollection(4402, 40, false);
        WriteCollection(dir.Path, records);
        WriteFileBytes(dir.File("in.csv"), "number,artist,title,media,media_name,note1,note2,note3,note4\r\n"
                                           "1,\"New\",\"Row\",\"C\",\"CD\",\"\",\"\",\"\",\"\"\r\n");
        OtherProgram other(dir.Path, RecordBytes(records), c.What);
        ReadGate gate;
        if (!gate.Open(dir.File("in.csv"))) GTEST_SKIP() << "no fanotify read permission events here";
        int out[2], err[2];
        pid_t pid = SpawnAlbry(dir.Path, {"import", "in.csv"}, out, err);
        auto ended = [pid] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        };
        EXPECT_TRUE(gate.Serve(
            1, [&] { other.Make(); }, ended));
        close(gate.Fd);
        gate.Fd = -1;
        Outcome o = Collect(pid, out[0], err[0]);
        EXPECT_EQ(o.Code, 100) << o.Err;
        EXPECT_TRUE(Holds(o.Err, "albry: runtime error 100 ")) << o.Err;
        EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == other.Left) << "the change was undone";
        EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "in.csv"}));
    }
}

}  // namespace
