// Both programs killed with SIGKILL at random moments (fixed seeds) while they add, save an
// edit, mark a record deleted, pack and sort. After every kill ALBRY.DAT holds exactly the
// collection from before the operation or exactly the one after it, compared by the
// significant bytes of every record: never missing, shorter or mixed.
// The Leftovers cases run Pack and Sort among what killed runs leave (a partial scratch
// file, stale temporaries) and what a user keeps beside them, which must survive. The
// Startup cases kill albry and rankit while they take the lock and clean up, and the next
// start must not be blocked.
// `make test` runs a few kills per operation; ALBRY_SOAK=1 runs 200 per operation.
#include <map>
#include <string>
#include <vector>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"
#include "tests/crash_steps.h"

using namespace albry_test;

namespace {

struct CrashCase {
    const char* Name;
    Op Operation;
    uint32_t Seed;
    bool Leftovers = false;
};

// A user's own files, which no cleanup may touch.
const std::vector<std::string> UserFiles = {".rankit-notes", "rankit-AbC123", "ALBRYDAT.BAK.old"};

// What killed runs leave: a stale partial scratch file (as a link to one of the user's files
// for Pack, which must remove the link and never write through it) and stale temporaries.
void PlantLeftovers(const std::string& dir, Op op)
{
    for (const std::string& name : UserFiles)
        WriteFileBytes(dir + "/" + name, "the user's own " + name);
    if (op == Op::Pack) {
        EXPECT_EQ(symlink("ALBRYDAT.BAK.old", (dir + "/ALBRYDAT.BAK").c_str()), 0);
    } else {
        for (int i = 0; i < 20; ++i)
            WriteFileBytes(dir + "/.rankit-Stale" + std::string(1, static_cast<char>('A' + i)),
                           std::string(417 * 50, 'x'));
    }
}

bool UserFilesKept(const std::string& dir)
{
    for (const std::string& name : UserFiles)
        if (ReadFileBytes(dir + "/" + name) != "the user's own " + name) return false;
    return true;
}

// Runs the operation once. killAfterUs < 0: to its end, returning how long the write took
// from the confirming key (microseconds); else SIGKILL that long after the confirming key.
long long RunOperation(const std::string& dir, Op op, const Scenario& s, long long killAfterUs)
{
    if (op == Op::Sort) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = SpawnRankit(dir);
        if (killAfterUs >= 0) {
            SleepUs(killAfterUs);
            kill(pid, SIGKILL);
        }
        int code = WaitChild(pid);
        long long took = MicrosSince(start);
        if (killAfterUs < 0)
            EXPECT_EQ(code, 0);
        else
            EXPECT_TRUE(code == 0 || code == 256 + SIGKILL) << code;
        return took;
    }
    Terminal* term = StartAlbry(dir);
    std::string confirm = DriveToConfirm(term, op, s);
    if (::testing::Test::HasFailure() || confirm.empty()) {
        StopProgram(term);
        return 0;
    }
    auto start = std::chrono::steady_clock::now();
    SendKeys(term, confirm);
    long long took = 0;
    if (killAfterUs < 0) {
        EXPECT_TRUE(WaitUntil(
            term, [&] { return OperationDone(term, op); }, 60000))
            << ScreenText(term);
        took = MicrosSince(start);
    } else {
        SleepUs(killAfterUs);
        SendSignal(term, SIGKILL);
        EXPECT_TRUE(WaitExit(term));
    }
    StopProgram(term);
    return took;
}

class CrashKill : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashKill, CollectionIsBeforeOrAfterNeverBetween)
{
    const CrashCase& c = GetParam();
    // Albry runs take a start of the program each; the sorter runs are quick.
    const std::vector<int> sizes = c.Operation == Op::Sort ? std::vector<int>{5000, 3, 1200, 40, 2, 300}
                                                           : std::vector<int>{5000, 2, 300, 1, 1200, 40};
    const int kills = RunLength(c.Operation == Op::Sort ? 12 : 3, 200);
    std::map<int, long long> writeTime;  // per size: how long the uninterrupted write took
    std::mt19937 rng(c.Seed);
    int before = 0, after = 0;
    for (int k = 0; k < kills; ++k) {
        int size = sizes[static_cast<size_t>(k) % sizes.size()];
        uint32_t seed = c.Seed + static_cast<uint32_t>(k) * 7919u;
        Scenario s = MakeScenario(c.Operation, seed, size);
        if (!writeTime.count(size)) {
            // One uninterrupted run per size, which must end in the state after.
            TempDir dir(std::string("crash-calibrate-") + c.Name);
            WriteCollection(dir.Path, s.Before);
            if (c.Leftovers) PlantLeftovers(dir.Path, c.Operation);
            writeTime[size] = RunOperation(dir.Path, c.Operation, s, -1);
            ASSERT_FALSE(HasFatalFailure());
            CollectionState got = StateIn(dir.Path);
            ASSERT_TRUE(got == StateOf(s.After))
                << c.Name << " of " << size << " records: " << Difference(got, StateOf(s.After));
            // An uninterrupted run has removed what killed runs left, and only that.
            if (c.Leftovers) {
                EXPECT_TRUE(UserFilesKept(dir.Path));
                EXPECT_FALSE(EntryExistsInDir(dir.Path, c.Operation == Op::Pack ? "ALBRYDAT.BAK" : ".rankit-StaleA"));
            }
        }
        long long window = writeTime[size] * 13 / 10 + 2000;
        long long delay = std::uniform_int_distribution<long long>(0, window)(rng);
        TempDir dir(std::string("crash-") + c.Name);
        WriteCollection(dir.Path, s.Before);
        if (c.Leftovers) PlantLeftovers(dir.Path, c.Operation);
        RunOperation(dir.Path, c.Operation, s, delay);
        if (c.Leftovers) {
            ASSERT_TRUE(UserFilesKept(dir.Path)) << c.Name << " killed " << delay << " us in";
        }
        ASSERT_FALSE(HasFatalFailure());
        CollectionState got = StateIn(dir.Path);
        bool isBefore = got == StateOf(s.Before), isAfter = got == StateOf(s.After);
        before += isBefore;
        after += isAfter && !isBefore;
        ASSERT_TRUE(isBefore || isAfter) << c.Name << " of " << size << " records killed " << delay
                                         << " us after the confirming key: " << Difference(got, StateOf(s.Before))
                                         << " (against before), " << Difference(got, StateOf(s.After))
                                         << " (against after)";
    }
    RecordProperty("KilledBefore", before);
    RecordProperty("KilledAfter", after);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashKill,
                         ::testing::Values(CrashCase{"Add", Op::Add, 1101}, CrashCase{"Edit", Op::Edit, 2203},
                                           CrashCase{"Delete", Op::Delete, 3307}, CrashCase{"Pack", Op::Pack, 4409},
                                           CrashCase{"Sort", Op::Sort, 5501},
                                           CrashCase{"PackLeftovers", Op::Pack, 6607, true},
                                           CrashCase{"SortLeftovers", Op::Sort, 7703, true}),
                         [](const auto& p) { return std::string(p.param.Name); });

// albry and rankit killed while they start: taking the lock, looking at the data file,
// removing leftovers. Whatever the moment, the collection is as it was and the next albry
// starts (a dead process's lock never blocks).
TEST(CrashStartup, KilledWhileTakingTheLockBlocksNobody)
{
    const int kills = RunLength(4, 100);
    std::mt19937 rng(8819);
    for (int k = 0; k < kills; ++k) {
        TempDir dir("crash-startup");
        std::vector<DiscRecord> records = RandomCollection(8819u + static_cast<uint32_t>(k), 50);
        WriteCollection(dir.Path, records);
        PlantLeftovers(dir.Path, Op::Sort);
        long long delay = std::uniform_int_distribution<long long>(0, 30000)(rng);
        if (k % 2 == 0) {
            Terminal* term = StartAlbry(dir.Path, {}, false);
            SleepUs(delay);
            SendSignal(term, SIGKILL);
            EXPECT_TRUE(WaitExit(term));
            StopProgram(term);
        } else {
            pid_t pid = SpawnRankit(dir.Path);
            SleepUs(delay / 10);
            kill(pid, SIGKILL);
            WaitChild(pid);
        }
        CollectionState got = StateIn(dir.Path);
        ASSERT_TRUE(got == StateOf(records) || got == StateOf(Sorted(records)))
            << "killed " << delay << " us in: " << Difference(got, StateOf(records));
        ASSERT_TRUE(UserFilesKept(dir.Path));
        Terminal* next = StartAlbry(dir.Path);
        ASSERT_TRUE(AtCommandBar(next)) << ScreenText(next);
        EXPECT_EQ(QuitAlbry(next), 0);
        StopProgram(next);
    }
}

}  // namespace
