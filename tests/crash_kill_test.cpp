// Both programs killed with SIGKILL at random moments (fixed seeds) while they add, save an
// edit, mark a record deleted, pack and sort. After every kill ALBRY.DAT holds exactly the
// collection from before the operation or exactly the one after it, compared by the
// significant bytes of every record: never missing, shorter or mixed.
// `make test` runs a few kills per operation; ALBRY_SOAK=1 runs 200 per operation.
#include <map>
#include <string>
#include <vector>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"

using namespace albry_test;

namespace {

enum class Op { Add, Edit, Delete, Pack, Sort };

struct CrashCase {
    const char* Name;
    Op Operation;
    uint32_t Seed;
};

// One operation on one collection: what the directory holds before and after it.
struct Scenario {
    std::vector<DiscRecord> Before;
    std::vector<DiscRecord> After;
    int Target = 0;             // the record edited or deleted
    std::string NewTitle;       // the edit's title
};

const char* const AddArtist = "Killed, Kim";
const char* const AddTitle = "Half Written";

DiscRecord AddedRecord(int16_t recNo)
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    r.RecNo = recNo;
    SetText(r.Artist, AddArtist);
    SetText(r.Title, AddTitle);
    r.MediaType = 'A';
    for (auto& note : r.Notes) SetText(note, std::string(70, ' '));
    return r;
}

Scenario MakeScenario(Op op, uint32_t seed, int size)
{
    Scenario s;
    if (op == Op::Delete && size < 2) size = 2;
    s.Before = RandomCollection(seed, size);
    s.After = s.Before;
    std::mt19937 rng(seed ^ 0x5eedu);
    switch (op) {
    case Op::Add:
        s.After.push_back(AddedRecord(static_cast<int16_t>(size + 1)));
        break;
    case Op::Edit: {
        std::vector<int> live;
        for (int i = 1; i <= size; ++i)
            if (s.Before[static_cast<size_t>(i - 1)].RecNo != 0) live.push_back(i);
        s.Target = live[rng() % live.size()];
        s.NewTitle = "Crash " + std::to_string(seed % 10000);
        SetText(s.After[static_cast<size_t>(s.Target - 1)].Title, s.NewTitle);
        break;
    }
    case Op::Delete: {
        std::vector<int> live;
        for (int i = 2; i <= size; ++i)
            if (s.Before[static_cast<size_t>(i - 1)].RecNo != 0) live.push_back(i);
        s.Target = live.empty() ? size : live[rng() % live.size()];
        s.After[static_cast<size_t>(s.Target - 1)].RecNo = 0;
        break;
    }
    case Op::Pack: s.After = Packed(s.Before); break;
    case Op::Sort: s.After = Sorted(s.Before); break;
    }
    return s;
}

// ---- albry driven up to the key that starts the write ----

bool MenuOn(Terminal* term, int k)
{
    static const int cols[] = {0, 16, 22, 28, 34, 40, 46, 52, 57, 62};
    return TextAt(term, 3, 22, "Edit which ? Group Title Note1 Note2 Note3 Note4 Type Save Quit") &&
           CellFg(term, cols[k], 22) == LightBlue;
}

void MenuPick(Terminal* term, int from, int to)
{
    ASSERT_TRUE(WaitUntil(term, [&] { return MenuOn(term, from); })) << ScreenText(term);
    std::string keys;
    for (int i = from; i != to; i = i % 9 + 1) keys += KeyRight;
    SendKeys(term, keys + KeyEnter);
}

// Waits for a Yes/No bar with Yes highlighted.
void WaitForYes(Terminal* term, int col, int row, const std::string& prompt)
{
    ASSERT_TRUE(WaitUntil(term, [&] {
        return TextAt(term, col, row, prompt + "Yes No") &&
               CellFg(term, col + static_cast<int>(prompt.size()), row) == LightBlue;
    })) << ScreenText(term);
}

// Brings albry to the question whose answer starts the write; returns the keys that
// answer it (sent by the caller, which then times the kill from there).
std::string DriveToConfirm(Terminal* term, Op op, const Scenario& s)
{
    const int count = static_cast<int>(s.Before.size());
    switch (op) {
    case Op::Add:
        PickCommand(term, 2);
        EXPECT_TRUE(WaitForText(term, "The Singer or Group", 21)) << ScreenText(term);
        SendKeys(term, std::string(AddArtist) + KeyEnter);
        EXPECT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
        SendKeys(term, std::string(AddTitle) + KeyEnter);
        EXPECT_TRUE(WaitForTextAt(term, 5, 12, "Type : A B C D E F G H I J")) << ScreenText(term);
        SendKeys(term, KeyEnter);
        EXPECT_TRUE(WaitForText(term, "You have 4 lines", 21)) << ScreenText(term);
        SendKeys(term, KeyEnter + KeyEnter + KeyEnter + KeyEnter);
        WaitForYes(term, 3, 22, "Save this record? ");
        // "x" cuts the "Adding ..." pause short, so that the append follows at once.
        return KeyEnter + "x";
    case Op::Edit:
        PickCommand(term, 3);
        EXPECT_TRUE(WaitForTextAt(term, 3, 21, "Edit which record? (1-" + std::to_string(count) + ") : "))
            << ScreenText(term);
        SendKeys(term, KeyAltD + std::to_string(s.Target) + KeyEnter);
        MenuPick(term, 1, 2);
        EXPECT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
        SendKeys(term, KeyAltD + s.NewTitle + KeyEnter);
        MenuPick(term, 2, 8);
        WaitForYes(term, 3, 22, "Save this record? ");
        return KeyEnter;
    case Op::Delete: {
        PickCommand(term, 4);
        EXPECT_TRUE(WaitForTextAt(term, 4, 21, "Delete which record? (2-" + std::to_string(count) + ") : "))
            << ScreenText(term);
        SendKeys(term, KeyAltD + std::to_string(s.Target) + KeyEnter);
        WaitForYes(term, 4, 23, "Are you sure you want to delete Record #" + std::to_string(s.Target) + " ? ");
        return KeyEnter;
    }
    case Op::Pack: {
        // The Enter that picks Pack starts it.
        EXPECT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
        std::string keys;
        for (int i = HighlightedCommand(term); i != 7; i = i % 11 + 1) keys += KeyRight;
        return keys + KeyEnter;
    }
    case Op::Sort: break;
    }
    return "";
}

// The text that shows the operation has written.
bool OperationDone(Terminal* term, Op op)
{
    switch (op) {
    case Op::Add: return RowText(term, 22).find(" added.") != std::string::npos;
    case Op::Edit: return RowText(term, 22).find(" now updated.") != std::string::npos;
    case Op::Delete: return RowText(term, 21).find(" is now deleted.") != std::string::npos;
    case Op::Pack: return RowText(term, 23).find("Albry data file now packed.") != std::string::npos;
    case Op::Sort: break;
    }
    return false;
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
        if (killAfterUs < 0) EXPECT_EQ(code, 0);
        else EXPECT_TRUE(code == 0 || code == 256 + SIGKILL) << code;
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
        EXPECT_TRUE(WaitUntil(term, [&] { return OperationDone(term, op); }, 60000)) << ScreenText(term);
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
    std::map<int, long long> writeTime;   // per size: how long the uninterrupted write took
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
            writeTime[size] = RunOperation(dir.Path, c.Operation, s, -1);
            ASSERT_FALSE(HasFatalFailure());
            CollectionState got = StateIn(dir.Path);
            ASSERT_TRUE(got == StateOf(s.After)) << c.Name << " of " << size << " records: "
                                                 << Difference(got, StateOf(s.After));
        }
        long long window = writeTime[size] * 13 / 10 + 2000;
        long long delay = std::uniform_int_distribution<long long>(0, window)(rng);
        TempDir dir(std::string("crash-") + c.Name);
        WriteCollection(dir.Path, s.Before);
        RunOperation(dir.Path, c.Operation, s, delay);
        ASSERT_FALSE(HasFatalFailure());
        CollectionState got = StateIn(dir.Path);
        bool isBefore = got == StateOf(s.Before), isAfter = got == StateOf(s.After);
        before += isBefore;
        after += isAfter && !isBefore;
        ASSERT_TRUE(isBefore || isAfter)
            << c.Name << " of " << size << " records killed " << delay << " us after the confirming key: "
            << Difference(got, StateOf(s.Before)) << " (against before), " << Difference(got, StateOf(s.After))
            << " (against after)";
    }
    RecordProperty("KilledBefore", before);
    RecordProperty("KilledAfter", after);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashKill,
                         ::testing::Values(CrashCase{"Add", Op::Add, 1101}, CrashCase{"Edit", Op::Edit, 2203},
                                           CrashCase{"Delete", Op::Delete, 3307}, CrashCase{"Pack", Op::Pack, 4409},
                                           CrashCase{"Sort", Op::Sort, 5501}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
