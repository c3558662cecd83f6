// The Sort command end to end: the sorter beside albry's own executable run on the same
// terminal, its outcome reported as console text, then the main screen and record 1.
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace albry_test;

namespace {

constexpr int SortPick = 5;
const std::string Outcome = "Swap program run complete:  DOS Error Code = ";

void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A directory holding a copy of albry and, when script is not empty, a rankit of the test's
// own with that text and mode.
std::string ProgramDir(const TempDir& dir, const std::string& script, mode_t mode = 0755)
{
    std::string bin = dir.File("bin");
    Run("mkdir -p '" + bin + "' && cp '" + BinPath("albry") + "' '" + bin + "/albry'");
    if (!script.empty()) {
        WriteFileBytes(bin + "/rankit", script);
        chmod((bin + "/rankit").c_str(), mode);
    }
    return bin;
}

Terminal* StartIn(const std::string& program, const std::string& dataDir, std::vector<std::string> env = {})
{
    LaunchOptions options;
    options.Program = program;
    options.Directory = dataDir;
    env.push_back("ESCDELAY=25");
    env.push_back("COLORTERM=");
    options.Env = env;
    Terminal* term = StartProgram(options);
    EXPECT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    return term;
}

// Rows 1..24 (the status line shows the time).
std::string MainRows(Terminal* term)
{
    std::string out;
    for (int row = 1; row <= 24; ++row)
        out += RowText(term, row) + "\n";
    return out;
}

// Artists given, in file order, as records numbered by position.
std::vector<DiscRecord> ByArtist(const std::vector<std::string>& artists)
{
    std::vector<DiscRecord> records;
    for (size_t i = 0; i < artists.size(); ++i)
        records.push_back(MakeRecord(static_cast<int16_t>(i + 1), artists[i], "Title", 'C', {"note"}));
    return records;
}

// Sort, the "Press any key" over the console text, a key, then the main screen again.
void SortAndReturn(Terminal* term, const std::vector<std::string>& lines)
{
    PickCommand(term, SortPick);
    for (const std::string& line : lines)
        ASSERT_TRUE(WaitForText(term, line)) << ScreenText(term);
    ASSERT_TRUE(WaitForTextAt(term, 34, 24, "Press any key")) << ScreenText(term);
    // A start that failed ran nothing, so nothing may be reported as a success after it.
    if (ScreenText(term).find("Dos error #") != std::string::npos) {
        EXPECT_EQ(ScreenText(term).find("Success"), std::string::npos) << ScreenText(term);
    }
    EXPECT_EQ(CellFg(term, 34, 24), LightCyan);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
}

}  // namespace

TEST(SortCommand, SortsTheFileAndDrawsTheMainScreenAgain)
{
    TempDir dir("sort-normal");
    WriteCollection(dir.Path, ByArtist({"Zed", "Mira", "Koru", "Blue Marlo", "Anna"}));
    Terminal* term = StartIn(BinPath("albry"), dir.Path);
    SortAndReturn(term, {Outcome + "0 - Success, no errors."});
    // The sorter's working buffer may leave tails of longer texts behind each length.
    std::vector<DiscRecord> stored = ReadCollection(dir.Path);
    std::vector<std::string> artists;
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(static_cast<int>(stored[i].RecNo), static_cast<int>(i + 1));
        artists.push_back(TextOf(stored[i].Artist));
    }
    EXPECT_EQ(artists, (std::vector<std::string>{"Anna", "Blue Marlo", "Koru", "Mira", "Zed"}));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 5 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Anna ")) << ScreenText(term);
    EXPECT_TRUE(AltScreenOn(term));
    EXPECT_TRUE(MouseReportingOn(term));
    // The same screen as a fresh start on the sorted file shows (once the first has ended:
    // one albry at a time on a collection).
    auto rows = MainRows(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    Terminal* fresh = StartIn(BinPath("albry"), dir.Path);
    EXPECT_EQ(rows, MainRows(fresh));
    EXPECT_EQ(QuitAlbry(fresh), 0);
    StopProgram(fresh);
}

TEST(SortCommand, RefusingSorterKeepsItsLinesAboveTheOutcome)
{
    TempDir dir("sort-two");
    std::vector<DiscRecord> records = ByArtist({"Zed", "Anna"});
    WriteCollection(dir.Path, records);
    Terminal* term = StartIn(BinPath("albry"), dir.Path);
    PickCommand(term, SortPick);
    ASSERT_TRUE(WaitForText(term, Outcome + "0 - Success, no errors.", 10)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 1, 7, "Datafile is too small to sort, you need at least 3 records.")) << ScreenText(term);
    ASSERT_TRUE(WaitForTextAt(term, 34, 24, "Press any key")) << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Zed ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

// Sorters of the test's own beside a copy of albry: every way a child can end or fail to start.
struct FakeSorter {
    const char* Name;
    const char* Script;
    mode_t Mode;
    std::vector<std::string> Lines;
};

void PrintTo(const FakeSorter& f, std::ostream* os) { *os << f.Name; }

class SorterOutcome : public ::testing::TestWithParam<FakeSorter> {};

TEST_P(SorterOutcome, IsReportedOnTheConsole)
{
    const FakeSorter& fake = GetParam();
    TempDir dir(std::string("sort-") + fake.Name);
    WriteCollection(dir.Path, NumberedRecords(3));
    std::string bin = ProgramDir(dir, fake.Script, fake.Mode);
    Terminal* term = StartIn(bin + "/albry", dir.Path);
    SortAndReturn(term, fake.Lines);
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 3 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

INSTANTIATE_TEST_SUITE_P(
    Children, SorterOutcome,
    ::testing::Values(FakeSorter{"RuntimeError",
                                 "#!/bin/sh\nprintf 'sorter stopped\\r\\n'\nexit 100\n",
                                 0755,
                                 {"sorter stopped", Outcome + "100 - Unsuccessful, Unknown error."}},
                      FakeSorter{
                          "MemoryError", "#!/bin/sh\nexit 8\n", 0755, {Outcome + "8 - Unsuccessful, Memory error"}},
                      FakeSorter{"EndedBySignal",
                                 "#!/bin/sh\nkill -TERM $$\nsleep 5\n",
                                 0755,
                                 {Outcome + "271 - Unsuccessful, Unknown error."}},
                      // Ctrl+C and Ctrl+\ reach the whole group while the sorter runs; albry stays.
                      FakeSorter{"InterruptsIgnored",
                                 "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\nsleep 0.2\nexit 0\n",
                                 0755,
                                 {Outcome + "0 - Success, no errors."}},
                      FakeSorter{"NotExecutable", "#!/bin/sh\nexit 0\n", 0644, {"Dos error #5"}},
                      FakeSorter{"InterpreterMissing", "#!/nonexistent/shell\nexit 0\n", 0755, {"Dos error #2"}}),
    [](const auto& p) { return std::string(p.param.Name); });

// Only the rankit beside albry's executable runs: sorters in the collection's directory and on
// the search path are never started.
TEST(SortCommand, MissingSorterIsReportedAndNoOtherIsRun)
{
    TempDir dir("sort-missing");
    WriteCollection(dir.Path, NumberedRecords(3));
    std::string bin = ProgramDir(dir, "");
    const std::string trap = "#!/bin/sh\ntouch '" + dir.File("ran") + "'\nexit 0\n";
    for (const char* name : {"rankit", "RANKIT.EXE", "RANKIT"}) {
        WriteFileBytes(dir.File(name), trap);
        chmod(dir.File(name).c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    Terminal* term = StartIn(bin + "/albry", dir.Path, {"PATH=" + dir.Path + ":" + (path ? path : "/usr/bin:/bin")});
    // Show record 2 first, so that the card of record 1 afterwards tells.
    PickCommand(term, 1);
    ASSERT_TRUE(WaitForText(term, "Show which record? (1-3) : ", 21)) << ScreenText(term);
    SendKeys(term, KeyAltD + "2" + KeyEnter);
    AnswerBar(term, 4, 23, "Show another? ", false);
    PickCommand(term, SortPick);
    const std::string message = "RANKIT.EXE is missing, cannot sort without it.  Press any key.";
    ASSERT_TRUE(WaitForTextAt(term, 9, 22, message)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 9, 70, 22, Yellow, Black));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #2 of 3 ")) << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #1 of 3 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_FALSE(EntryExistsInDir(dir.Path, "ran"));
}
