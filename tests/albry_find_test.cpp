// Find on a pseudo-terminal: matches in file order without regard to case, the Found line and
// the card, a deleted match, Continue No, texts with blanks, an empty text, the kept answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/albry_fixture.h"

using namespace albry_test;

namespace {

const std::string SearchPrompt = "Search CD database for what? : ";  // field in columns 34..69

// 1 no blank and no 'lane'; 2 'lane' in the artist; 3 deleted, artist starting with 'Lane';
// 4 'lane' inside a word; 5 'lane' in the title and a note, both at the start of the field.
std::vector<DiscRecord> FindCollection()
{
    return {MakeRecord(1, "Enya", "Shepherd", 'C'), MakeRecord(2, "Anna Lane", "First Light", 'A', {"Bought in 1999"}),
            MakeRecord(0, "Lane Street Band", "Noise", 'D'), MakeRecord(4, "The Planets", "Orbit", 'C'),
            MakeRecord(5, "Solo", "Lane Time", 'C', {"lane again"})};
}

bool WaitForSearchPrompt(Terminal* term)
{
    return WaitUntil(term, [&] { return TextAt(term, 3, 21, SearchPrompt + std::string(36, '.')); });
}

bool WaitForFound(Terminal* term, const std::string& upper, int position)
{
    std::string line = "Found " + upper + " in Record #" + std::to_string(position);
    int col = 40 - static_cast<int>(line.size()) / 2;
    return WaitUntil(term,
                     [&] { return TextAt(term, col, 21, line) && TextAt(term, 3, 22, "Continue searching? Yes No"); });
}

bool WaitForComplete(Terminal* term, const std::string& upper)
{
    std::string line = "Search for " + upper + " complete, press any key.";
    return WaitForTextAt(term, 40 - static_cast<int>(line.size()) / 2, 23, line);
}

bool WaitForSearchAgain(Terminal* term) { return WaitForTextAt(term, 3, 21, "Search for something else? Yes No"); }

// The highlighted answer of a Yes/No bar whose words start at the column.
int YesNoHighlight(Terminal* term, int yesCol, int row)
{
    if (CellFg(term, yesCol, row) == LightBlue) return 1;
    if (CellFg(term, yesCol + 4, row) == LightBlue) return 2;
    return 0;
}

size_t Bells(Terminal* term)
{
    return static_cast<size_t>(std::count(OutputLog(term).begin(), OutputLog(term).end(), '\a'));
}

}  // namespace

TEST(AlbryFind, SearchesEveryRecordAndKeepsTheAnswers)
{
    TempDir dir("find");
    std::vector<DiscRecord> records = FindCollection();
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 9);
    ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 3, 33, 21, Yellow, Black));
    size_t bells = Bells(term);
    SendEsc(term);  // Esc does not leave the field: it beeps
    ASSERT_TRUE(WaitUntil(term, [&] { return Bells(term) > bells; }));
    EXPECT_TRUE(TextAt(term, 3, 21, SearchPrompt));

    // 'lane': record 2 (artist), 3 (deleted), 4 (inside a word), 5 (title and note: once).
    SendKeys(term, "lane" + KeyEnter);
    ASSERT_TRUE(WaitForFound(term, "LANE", 2)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 29, 21, "Found LANE in Record #2"));
    EXPECT_TRUE(ColoursAt(term, 29, 51, 21, LightCyan, Black));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #2 of 5 ")) << RowText(term, 7);
    EXPECT_TRUE(TextAt(term, 13, 9, "Anna Lane "));
    EXPECT_EQ(YesNoHighlight(term, 23, 22), 1);

    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForTextAt(term, 27, 21, "Record number 3 is deleted.")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Anna Lane "));  // the card keeps what it showed
    SendKeys(term, "k");
    ASSERT_TRUE(WaitUntil(term, [&] {
        return TextAt(term, 3, 22, "Continue searching? Yes No") && RowBlank(term, 21, 3, 77);
    })) << ScreenText(term);

    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForFound(term, "LANE", 4)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "The Planets "));
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForFound(term, "LANE", 5)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 10, "Lane Time "));
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForComplete(term, "LANE")) << ScreenText(term);
    EXPECT_TRUE(RowBlank(term, 21, 3, 77) && RowBlank(term, 22, 3, 77));
    EXPECT_TRUE(TextAt(term, 13, 10, "Lane Time "));  // the last live record found
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));
    EXPECT_EQ(YesNoHighlight(term, 30, 21), 1);

    // No at the first match still ends with the completion message.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
    SendKeys(term, "LaNe" + KeyEnter);
    ASSERT_TRUE(WaitForFound(term, "LANE", 2)) << ScreenText(term);
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForComplete(term, "LANE")) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));

    // Leading blanks are kept: ' lane' matches 'Anna Lane' only, not a field starting with it.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForSearchPrompt(term));
    SendKeys(term, " lane" + KeyEnter);
    ASSERT_TRUE(WaitForFound(term, " LANE", 2)) << ScreenText(term);
    EXPECT_EQ(YesNoHighlight(term, 23, 22), 2);  // opens on the answer given last
    SendKeys(term, KeyLeft + KeyEnter);
    ASSERT_TRUE(WaitForComplete(term, " LANE")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Anna Lane "));
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));

    // One blank matches the first record with a blank anywhere: record 2, not record 1.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForSearchPrompt(term));
    SendKeys(term, " " + KeyEnter);
    ASSERT_TRUE(WaitForFound(term, " ", 2)) << ScreenText(term);
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForComplete(term, " ")) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));

    // An empty text goes straight to the question; No ends Find, the bar opens on Find.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForSearchPrompt(term));
    ClearOutputLog(term);
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForSearchAgain(term)) << ScreenText(term);
    EXPECT_EQ(OutputLog(term).find("complete, press any key"), std::string::npos);
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(HighlightedCommand(term), 9);

    EXPECT_EQ(QuitAlbry(term), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
    StopProgram(term);
}

namespace {

// From the completion message of a search: a key, No to searching again, then Quit.
void FinishSearchAndQuit(Terminal* term, const std::string& upper)
{
    ASSERT_TRUE(WaitForComplete(term, upper)) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(QuitAlbry(term), 0);
}

}  // namespace

// The records are read in blocks of about 100 KB: a match in the last record of a file of
// several blocks is found, shown from the record read, and the fragment behind it is not searched.
TEST(AlbryFind, MatchInTheLastRecordOfALongFile)
{
    TempDir dir("find-long");
    std::vector<DiscRecord> records = NumberedRecords(600);
    records.back() = MakeRecord(600, "Last Artist", "Last Title", 'C', {"", "", "", "the needle is here"});
    std::string bytes = RecordBytes(records) + std::string(100, 'Q');
    bytes.replace(bytes.size() - 60, 6, "NEEDLE");  // inside the fragment: never a match
    WriteFileBytes(dir.File("ALBRY.DAT"), bytes);
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 9);
    ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
    SendKeys(term, "Needle" + KeyEnter);
    ASSERT_TRUE(WaitForFound(term, "NEEDLE", 600)) << ScreenText(term);
    EXPECT_NE(RowText(term, 7).find(" Record #600 of 600 "), std::string::npos) << RowText(term, 7);
    EXPECT_TRUE(TextAt(term, 13, 9, "Last Artist "));
    EXPECT_TRUE(TextAt(term, 5, 18, " the needle is here ")) << RowText(term, 18);
    SendKeys(term, KeyEnter);
    FinishSearchAndQuit(term, "NEEDLE");
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), bytes);
    StopProgram(term);
}

// Another program changing the file during a search: a record already read is shown as it
// was read; a file grown is searched to its old end; a file cut short ends albry with read
// error 100 when the records gone are reached (no signal), and is left as it was cut.
TEST(AlbryFind, FileChangedDuringTheSearch)
{
    for (bool shrink : {false, true}) {
        TempDir dir(shrink ? "find-shrunk" : "find-grown");
        std::vector<DiscRecord> records = NumberedRecords(3000);
        records[0] = MakeRecord(1, "Needle One", "First", 'C');
        records[199] = MakeRecord(200, "Needle Two", "Second", 'C');
        std::string bytes = RecordBytes(records);
        WriteFileBytes(dir.File("ALBRY.DAT"), bytes);
        Terminal* term = StartAlbry(dir.Path);

        PickCommand(term, 9);
        ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
        SendKeys(term, "needle" + KeyEnter);
        ASSERT_TRUE(WaitForFound(term, "NEEDLE", 1)) << ScreenText(term);
        std::string changed = shrink ? bytes.substr(0, 10 * RecordSize)
                                     : bytes + RecordBytes({MakeRecord(3001, "Needle New", "Late", 'C')});
        WriteFileBytes(dir.File("ALBRY.DAT"), changed);
        SendKeys(term, KeyEnter);
        ASSERT_TRUE(WaitForFound(term, "NEEDLE", 200)) << ScreenText(term);
        EXPECT_TRUE(TextAt(term, 13, 9, "Needle Two "));
        SendKeys(term, KeyEnter);
        if (shrink) {
            ASSERT_TRUE(WaitExit(term));
            EXPECT_EQ(ExitCode(term), 100);
            EXPECT_EQ(TermSignal(term), 0);
        } else {
            FinishSearchAndQuit(term, "NEEDLE");
        }
        EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), changed);
        StopProgram(term);
    }
}
