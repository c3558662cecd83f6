// List on a pseudo-terminal: the panel and its lines, pages of fourteen, the page prompt, both
// endings and the keys each accepts, and the card of the last record afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/albry_fixture.h"
#include "toolkit/text.h"

using namespace albry_test;

namespace {

const std::string PagePrompt = " Press ENTER to continue, Q to Quit ";  // columns 22..57
const std::string Stopped = " Listing completed, press ENTER ";         // columns 24..55
const std::string Complete = " Listing complete, press any key ";       // columns 24..56
const std::string Heading = " Rec# Artist                     Title";

// Mouse reports as xterm sends them in SGR form: motion with no button, and a click.
const std::string MouseMoveRight = "\x1b[<35;41;13M\x1b[<35;47;13M";
const std::string LeftClick = "\x1b[<0;41;13M\x1b[<0;41;13m";
const std::string RightClick = "\x1b[<2;41;13M\x1b[<2;41;13m";

// The prompt on row 22; the frame right of it comes later in the same frame.
bool WaitForPrompt(Terminal* term, const std::string& text)
{
    return WaitForDrawnTextAt(term, 40 - static_cast<int>(text.size()) / 2, 22, text);
}

std::string ListLine(int recNo, const std::string& artist, const std::string& title)
{
    return FitRight(std::to_string(recNo), 5, ' ') + " " + FitLeft(artist.substr(0, 26), 26, ' ') + " " +
           FitLeft(title.substr(0, 42), 42, ' ') + " ";
}

bool ListAreaBlank(Terminal* term, int fromRow)
{
    for (int row = fromRow; row <= 21; ++row)
        if (!RowBlank(term, row, 3, 78)) return false;
    return true;
}

// The bottom frame line left and right of a message of 32 or 33 characters.
void ExpectFrameBesideMessage(Terminal* term)
{
    for (int col : {3, 21, 22, 23, 57, 58, 78}) {
        EXPECT_EQ(CellChar(term, col, 22), 0x2500u) << col;
        EXPECT_EQ(CellFg(term, col, 22), LightBlue) << col;
    }
}

bool WaitForCardAfterList(Terminal* term, int count)
{
    std::string header = " Record #" + std::to_string(count) + " of " + std::to_string(count) + " ";
    return WaitUntilDrawn(
        term, [&] { return AtCommandBar(term) && TextAt(term, 40 - static_cast<int>(header.size()) / 2, 7, header); });
}

}  // namespace

TEST(AlbryList, ThreeRecordsEndAtOnceWithCutFieldsAndADeletedZero)
{
    TempDir dir("list-3");
    const std::string artist40 = "The Forty Character Artist Name Is Long.";
    const std::string title64(64, 'T');
    std::vector<DiscRecord> records = {MakeRecord(1, artist40, title64, 'A'),
                                       MakeRecord(0, "Gone Away", "Deleted Title", 'B'),
                                       MakeRecord(3, "Third", "Last One", 'C')};
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, 6);

    ASSERT_TRUE(WaitForPrompt(term, Complete)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 24, 56, 22, Yellow, Blue));
    EXPECT_TRUE(TextAt(term, 3, 7, Heading));
    EXPECT_TRUE(ColoursAt(term, 3, 40, 7, White, Blue));
    EXPECT_EQ(CellChar(term, 2, 6), 0x250Cu);
    EXPECT_EQ(CellChar(term, 79, 22), 0x2518u);

    EXPECT_TRUE(TextAt(term, 3, 8, ListLine(1, artist40, title64))) << RowText(term, 8);
    EXPECT_TRUE(TextAt(term, 9, 8, artist40.substr(0, 26) + " "));
    EXPECT_TRUE(TextAt(term, 36, 8, std::string(42, 'T') + " "));
    EXPECT_TRUE(ColoursAt(term, 3, 7, 8, LightBlue, Blue));
    EXPECT_TRUE(ColoursAt(term, 9, 34, 8, LightCyan, Blue));
    EXPECT_TRUE(ColoursAt(term, 36, 77, 8, Yellow, Blue));
    EXPECT_EQ(CellBg(term, 78, 8), Blue);
    EXPECT_TRUE(TextAt(term, 3, 9, "    0 Gone Away "));  // the deleted record's 0 in column 7
    EXPECT_TRUE(TextAt(term, 3, 10, ListLine(3, "Third", "Last One")));
    EXPECT_TRUE(ListAreaBlank(term, 11));
    EXPECT_EQ(OutputLog(term).find("Press ENTER to continue"), std::string::npos);

    SendKeys(term, MouseMoveRight);  // any key or mouse event ends it
    ASSERT_TRUE(WaitForCardAfterList(term, 3)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Third "));
    EXPECT_TRUE(RowBlank(term, 6, 2, 79));
    EXPECT_TRUE(RowBlank(term, 20, 2, 79));
    EXPECT_EQ(CellBg(term, 2, 22), Black);
    EXPECT_EQ(HighlightedCommand(term), 6);

    EXPECT_EQ(QuitAlbry(term), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
    StopProgram(term);
}

TEST(AlbryList, FourteenRecordsGiveAPagePromptAndThenAnEmptyLastPage)
{
    TempDir dir("list-14");
    WriteCollection(dir.Path, NumberedRecords(14));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, 6);

    ASSERT_TRUE(WaitForPrompt(term, PagePrompt)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 22, 57, 22, Yellow, Blue));
    for (int i = 1; i <= 14; ++i)
        EXPECT_TRUE(TextAt(term, 3, 7 + i, ListLine(i, "Artist " + std::to_string(i), "Title " + std::to_string(i))))
            << RowText(term, 7 + i);

    // Keys that mean nothing at the page prompt: a letter, mouse movement, an arrow.
    SendKeys(term, "X" + MouseMoveRight + KeyDown);
    Settle(term);
    EXPECT_TRUE(TextAt(term, 22, 22, PagePrompt));
    EXPECT_TRUE(TextAt(term, 3, 21, ListLine(14, "Artist 14", "Title 14")));

    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForPrompt(term, Complete)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 3, 7, Heading));
    EXPECT_TRUE(ListAreaBlank(term, 8)) << ScreenText(term);
    ExpectFrameBesideMessage(term);

    SendKeys(term, "x");
    ASSERT_TRUE(WaitForCardAfterList(term, 14)) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(AlbryList, FifteenRecordsAndTheWaysToStop)
{
    TempDir dir("list-15");
    WriteCollection(dir.Path, NumberedRecords(15));
    Terminal* term = StartAlbry(dir.Path);

    // Through to the end: record 15 alone on the second page.
    PickCommand(term, 6);
    ASSERT_TRUE(WaitForPrompt(term, PagePrompt));
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForPrompt(term, Complete)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 3, 8, ListLine(15, "Artist 15", "Title 15")));
    EXPECT_TRUE(ListAreaBlank(term, 9));
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForCardAfterList(term, 15));

    // Esc stops; then Esc, letters, the mouse and the right button do nothing; Enter ends it.
    ASSERT_EQ(HighlightedCommand(term), 6);
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForPrompt(term, PagePrompt));
    SendEsc(term);
    ASSERT_TRUE(WaitForPrompt(term, Stopped)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 24, 55, 22, Yellow, Blue));
    ExpectFrameBesideMessage(term);
    EXPECT_TRUE(TextAt(term, 3, 21, ListLine(14, "Artist 14", "Title 14")));  // the page stays
    SendEsc(term);
    SendKeys(term, "xq" + MouseMoveRight + RightClick);
    Settle(term);
    EXPECT_TRUE(TextAt(term, 24, 22, Stopped));
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForCardAfterList(term, 15)) << ScreenText(term);

    // q stops as Q does, the right button too, and a left click ends the stopped listing.
    for (const std::string& stop : {std::string("q"), RightClick}) {
        PickCommand(term, 6);
        ASSERT_TRUE(WaitForPrompt(term, PagePrompt));
        SendKeys(term, stop);
        ASSERT_TRUE(WaitForPrompt(term, Stopped)) << ScreenText(term);
        SendKeys(term, LeftClick);
        ASSERT_TRUE(WaitForCardAfterList(term, 15)) << ScreenText(term);
    }

    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}
