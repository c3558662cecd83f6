// The Delete and Pack commands end to end: marks, messages, cards and the packed file.
#include <sys/resource.h>
#include <csignal>
#include <string>
#include <vector>
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"

using namespace albry_test;

namespace {

constexpr int DeletePick = 4;
constexpr int PackPick = 7;

// At "Delete which record? (2-n) : ": checks the number offered and enters n.
void EnterRecordToDelete(Terminal* term, int count, const std::string& offered, int n)
{
    std::string prompt = "Delete which record? (2-" + std::to_string(count) + ") : ";
    ASSERT_TRUE(WaitForTextAt(term, 4, 21, prompt)) << ScreenText(term);
    int field = 4 + static_cast<int>(prompt.size());
    EXPECT_TRUE(TextAt(term, field, 21, offered)) << ScreenText(term);
    SendKeys(term, KeyAltD + std::to_string(n) + KeyEnter);
}

std::vector<DiscRecord> Renumbered(std::vector<DiscRecord> records)
{
    for (size_t i = 0; i < records.size(); ++i) records[i].RecNo = static_cast<int16_t>(i + 1);
    return records;
}

}  // namespace

TEST(DeleteCommand, MarksRecordThreeOfFiveAndRefusesRecordOne)
{
    TempDir dir("delete-3");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, DeletePick);
    EnterRecordToDelete(term, 5, "1", 3);
    AnswerBar(term, 4, 23, "Are you sure you want to delete Record #3 ? ", true);
    ASSERT_TRUE(WaitForTextAt(term, 25, 21, "Record number 3 is now deleted.")) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 25, 55, 21, LightCyan, Black));
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #4 of 5 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 4 "));

    // The next prompt offers the number entered last; 1 is refused with its message.
    AnswerBar(term, 4, 23, "Delete another? ", true);
    EnterRecordToDelete(term, 5, "3", 1);
    const std::string refusal = "You can edit Record #1 but you cannot delete it, press any key.";
    ASSERT_TRUE(WaitForTextAt(term, 9, 22, refusal)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 9, 71, 22, White, Black));
    SendKeys(term, " ");
    AnswerBar(term, 4, 23, "Delete another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    std::string after = ReadFileBytes(dir.File("ALBRY.DAT"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        if (i == 834 || i == 835)
            EXPECT_EQ(after[i], 0) << "byte " << i;
        else if (after[i] != before[i])
            ADD_FAILURE() << "byte " << i << " changed";
    }
}

TEST(DeleteCommand, LastRecordIsReportedAndTheCardStays)
{
    TempDir dir("delete-last");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, DeletePick);
    EnterRecordToDelete(term, 5, "1", 5);
    AnswerBar(term, 4, 23, "Are you sure you want to delete Record #5 ? ", true);
    CutPause(term, "Record number 5 is now deleted.", 21);
    CutPause(term, "Record number 5 is deleted.", 21);
    AnswerBar(term, 4, 23, "Delete another? ", false);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 5 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    records[4].RecNo = 0;
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(DeleteCommand, SingleRecordOnlyAsksDeleteAnother)
{
    TempDir dir("delete-one");
    WriteCollection(dir.Path, NumberedRecords(1));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, DeletePick);
    AnswerBar(term, 4, 23, "Delete another? ", false);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(PackCommand, RemovesMarkedRecordsAndRenumbers)
{
    TempDir dir("pack-2-4");
    std::vector<DiscRecord> records = NumberedRecords(5);
    records[1].RecNo = 0;
    records[3].RecNo = 0;
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, PackPick);
    ASSERT_TRUE(WaitForTextAt(term, 21, 21, "2 records removed, 3 records rewritten")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 19, 23, "Albry data file now packed.  Press any key.")) << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #3 of 3 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 5 "));
    // The delete prompt knows the new count.
    PickCommand(term, DeletePick);
    EnterRecordToDelete(term, 3, "1", 2);
    AnswerBar(term, 4, 23, "Are you sure you want to delete Record #2 ? ", false);
    AnswerBar(term, 4, 23, "Delete another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(Renumbered({records[0], records[2], records[4]})));
    EXPECT_FALSE(EntryExistsInDir(dir.Path, "ALBRYDAT.BAK"));
}

TEST(PackCommand, NothingMarkedRenumbersOnly)
{
    TempDir dir("pack-none");
    std::vector<DiscRecord> records = NumberedRecords(3);
    records[0].RecNo = 7;
    records[2].RecNo = 9;
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, PackPick);
    ASSERT_TRUE(WaitForTextAt(term, 21, 21, "0 records removed, 3 records rewritten")) << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #3 of 3 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(Renumbered(records)));
}

// A pack that cannot finish stops with the runtime error report and the terminal restored;
// ALBRY.DAT is still the whole old collection.
struct PackFault {
    const char* Name;
    bool SizeLimit;        // else the data file is made unchangeable while albry runs
    int ExitCode;
};

void PrintTo(const PackFault& f, std::ostream* os) { *os << f.Name; }


class PackFailure : public ::testing::TestWithParam<PackFault> {};

TEST_P(PackFailure, LeavesTheCollectionWhole)
{
    const PackFault& fault = GetParam();
    TempDir dir(std::string("pack-fail-") + fault.Name);
    std::vector<DiscRecord> records = NumberedRecords(40);
    records[4].RecNo = 0;
    WriteCollection(dir.Path, records);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir.Path;
    options.Env = {"ESCDELAY=25", "COLORTERM="};
    if (fault.SizeLimit) {
        options.InChild = [] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{20 * 417 + 100, 20 * 417 + 100};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    }
    Terminal* term = StartProgram(options);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    if (!fault.SizeLimit && !MakeUnchangeable(dir.File("ALBRY.DAT"))) {
        StopProgram(term);
        GTEST_SKIP() << "the file system cannot make ALBRY.DAT unchangeable (no chattr +i)";
    }
    PickCommand(term, PackPick);
    bool ended = WaitExit(term);
    MakeChangeable(dir.File("ALBRY.DAT"));
    ASSERT_TRUE(ended) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), fault.ExitCode);
    EXPECT_FALSE(AltScreenOn(term));
    EXPECT_NE(OutputLog(term).find(std::to_string(fault.ExitCode)), std::string::npos);
    StopProgram(term);
    EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == before);
}

INSTANTIATE_TEST_SUITE_P(Faults, PackFailure,
                         ::testing::Values(PackFault{"DiskFull", true, 101}, PackFault{"Unchangeable", false, 5}),
                         [](const auto& p) { return std::string(p.param.Name); });
