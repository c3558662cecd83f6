// Show and Help on a pseudo-terminal: the numbers Show offers, its refusals, a deleted record,
// the yes/no answer kept between questions, the Help panel and the card after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/albry_fixture.h"
#include "toolkit/text.h"

using namespace albry_test;

namespace {

// The Show prompt for a collection of n records and its field (columns 31..36 for n < 10).
std::string ShowPrompt(int n) { return "Show which record? (1-" + std::to_string(n) + ") : "; }

// The prompt and the field are tested in the same poll, so a half-drawn line does not pass. The
// field is six cells filled up with dots: for a count of 5 the prompt has 27 characters, the field
// starts in column 31 and an offered 5 reads "5.....". The offered text must not be longer than
// six characters, or the unsigned subtraction wraps.
bool WaitForOffer(Terminal* term, int count, const std::string& offered)
{
    int fieldCol = 4 + static_cast<int>(ShowPrompt(count).size());
    std::string field = offered + std::string(6 - offered.size(), '.');
    return WaitUntil(term, [&] { return TextAt(term, 4, 21, ShowPrompt(count)) && TextAt(term, fieldCol, 21, field); });
}

// This looks at the text only; which answer is highlighted is a separate question for
// AnotherHighlight.
bool WaitForAnother(Terminal* term)
{
    return WaitUntil(term, [&] { return TextAt(term, 4, 23, "Show another? Yes No"); });
}

// The answer highlighted on the "Show another? " bar: 1 Yes, 2 No, 0 none.
int AnotherHighlight(Terminal* term)
{
    // The question starts in column 4 and takes 14 characters with its blank, which puts Yes in
    // column 18 and No in column 22. The first cell of each word stands for the whole word.
    if (CellFg(term, 18, 23) == LightBlue) return 1;
    if (CellFg(term, 22, 23) == LightBlue) return 2;
    return 0;
}

// The header is centred on column 40, so its start moves with its length: " Record #1 of 5 " has
// 16 characters and starts in column 32.
bool WaitForHeader(Terminal* term, int n, int count)
{
    std::string header = " Record #" + std::to_string(n) + " of " + std::to_string(count) + " ";
    int col = 40 - static_cast<int>(header.size()) / 2;
    return WaitForTextAt(term, col, 7, header);
}

// The Help panel as tests/help_panel.txt pictures it, a row a line ('#' lines are comments).
std::vector<std::string> HelpPanel()
{
    std::ifstream file(ALBRY_SOURCE_DIR "/tests/help_panel.txt");
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(file, line))
        if (line.empty() || line[0] != '#') rows.push_back(line);
    return rows;
}

// The count covers the whole output so far, so a caller notes it first and then waits for the
// increase.
size_t Bells(Terminal* term)
{
    return static_cast<size_t>(std::count(OutputLog(term).begin(), OutputLog(term).end(), '\a'));
}

}  // namespace

// One long session in which each step starts from the state the last one left: the number offered
// next, the card on the screen and the yes/no answer.
TEST(AlbryShow, OffersTheNextRecordRefusesOutOfRangeAndReportsDeletedRecords)
{
    TempDir dir("show");
    std::vector<DiscRecord> records = NumberedRecords(5);
    records[3].RecNo = 0;  // position 4 is marked deleted
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 1);
    ASSERT_TRUE(WaitForOffer(term, 5, "1")) << ScreenText(term);
    EXPECT_TRUE(RowBlank(term, 20, 3, 77));
    EXPECT_TRUE(ColoursAt(term, 4, 30, 21, Yellow, Black));
    EXPECT_TRUE(ColoursAt(term, 31, 36, 21, White, Black));

    // A letter and Esc in the number field beep and change nothing.
    size_t bells = Bells(term);
    SendKeys(term, "x");
    SendEsc(term);
    // One bell is due for each of the two keys. Waiting for both means the field is looked at only
    // after both keys have been handled.
    ASSERT_TRUE(WaitUntil(term, [&] { return Bells(term) >= bells + 2; })) << Bells(term);
    EXPECT_TRUE(WaitForOffer(term, 5, "1"));

    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForAnother(term)) << ScreenText(term);
    EXPECT_EQ(AnotherHighlight(term), 1);  // Yes the first time
    EXPECT_TRUE(WaitForHeader(term, 1, 5));

    // Yes every time: 2, 3, then 4, which is deleted.
    for (int n = 2; n <= 3; ++n) {
        // The first Enter answers Yes to the question, the second accepts the number offered.
        SendKeys(term, KeyEnter);
        ASSERT_TRUE(WaitForOffer(term, 5, std::to_string(n))) << n << "\n" << ScreenText(term);
        SendKeys(term, KeyEnter);
        ASSERT_TRUE(WaitForHeader(term, n, 5)) << ScreenText(term);
        ASSERT_TRUE(WaitForAnother(term));
    }
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForOffer(term, 5, "4"));
    SendKeys(term, KeyEnter);
    // The deleted record still counts for the next offer, which moves on from 4 to 5 below.
    ASSERT_TRUE(WaitForTextAt(term, 27, 21, "Record number 4 is deleted.")) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 27, 53, 21, LightCyan, Black));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #3 of 5 "));  // the previous card stands
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 3 "));
    SendKeys(term, "k");  // cuts the pause short and is consumed
    ASSERT_TRUE(WaitForAnother(term));
    EXPECT_TRUE(RowBlank(term, 21, 3, 77));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #3 of 5 "));

    // 5, then 5 again at the end.
    for (int i = 0; i < 2; ++i) {
        // The offer is one more than the last number but stops at the count, so after record 5 it
        // is 5 again.
        SendKeys(term, KeyEnter);
        ASSERT_TRUE(WaitForOffer(term, 5, "5")) << ScreenText(term);
        SendKeys(term, KeyEnter);
        ASSERT_TRUE(WaitForHeader(term, 5, 5));
        ASSERT_TRUE(WaitForAnother(term));
    }

    // A digit typed before the offer goes in front of it: 95 is refused with the range message.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForOffer(term, 5, "5"));
    SendKeys(term, "9" + KeyEnter);
    std::string range = FitCenter("Entry must be in the range of 1 to 5 - press any key ", 76, ' ');
    ASSERT_TRUE(WaitForTextAt(term, 3, 22, range)) << ScreenText(term);
    // The 53 characters centred in 76 leave 23 blanks, so the text starts in column 14 or 15, and
    // columns 15 to 60 lie inside it either way.
    EXPECT_TRUE(ColoursAt(term, 15, 60, 22, Yellow, Black));
    SendKeys(term, "x");
    // This key only takes the message away; it is not typed into the field, which still holds 95
    // afterwards.
    ASSERT_TRUE(WaitUntil(term, [&] { return RowBlank(term, 22, 2, 79); })) << RowText(term, 22);
    EXPECT_TRUE(WaitForOffer(term, 5, "95"));  // kept for correction
    // Zero is refused too; Alt+D empties the field.
    SendKeys(term, KeyAltD + "0" + KeyEnter);
    ASSERT_TRUE(WaitForTextAt(term, 3, 22, range)) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForOffer(term, 5, "0"));
    SendKeys(term, KeyAltD + "2" + KeyEnter);
    ASSERT_TRUE(WaitForHeader(term, 2, 5)) << ScreenText(term);
    ASSERT_TRUE(WaitForAnother(term));

    // No ends Show; the bar opens on Show; a new Show starts at 1 and its question opens on No.
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(HighlightedCommand(term), 1);
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #2 of 5 "));
    // The bar already stands on Show, so Enter alone picks it again.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForOffer(term, 5, "1"));
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForAnother(term));
    ASSERT_TRUE(WaitForHeader(term, 1, 5));
    EXPECT_EQ(AnotherHighlight(term), 2);
    // The No of the Show before is still the answer, so a bare Enter ends this one.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));

    EXPECT_EQ(QuitAlbry(term), 0);
    // The file must match byte for byte, deleted mark included: showing records writes nothing
    // back.
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
    StopProgram(term);
}

TEST(AlbryHelp, PanelListsTheCommandsThenTheCardOfTheLastRecord)
{
    TempDir dir("help");
    WriteCollection(dir.Path, NumberedRecords(5));
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 8);
    ASSERT_TRUE(WaitForDrawnTextAt(term, 34, 19, "Press any key")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 34, 7, "\"Albry\" Help"));
    EXPECT_TRUE(ColoursAt(term, 34, 45, 7, White, Blue));
    // The panel, frame and text, against its picture; each command's line in light cyan.
    std::vector<std::string> panel = HelpPanel();
    ASSERT_EQ(panel.size(), 15u) << "tests/help_panel.txt";
    for (size_t i = 0; i < panel.size(); ++i) {
        int row = 6 + static_cast<int>(i);
        EXPECT_TRUE(TextAt(term, 2, row, panel[i])) << RowText(term, row) << "\n" << panel[i];
        if (row < 8 || row > 18) continue;
        size_t end = panel[i].find_last_not_of(" ", panel[i].size() - std::string("│").size() - 1);
        int lastCol = 2 + TextColumns(panel[i].substr(0, end + 1)) - 1;
        EXPECT_GT(lastCol, 4) << row;
        EXPECT_TRUE(ColoursAt(term, 4, lastCol, row, LightCyan, Blue)) << row;
    }
    EXPECT_TRUE(ColoursAt(term, 34, 46, 19, Yellow, Blue));
    EXPECT_EQ(CellChar(term, 2, 6), 0x250Cu);
    EXPECT_EQ(CellChar(term, 79, 20), 0x2518u);
    EXPECT_EQ(CellFg(term, 2, 6), LightBlue);
    EXPECT_TRUE(TextAt(term, 8, 23, "Do which? "));  // the command area stays as it was

    SendKeys(term, " ");
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #5 of 5 ")) << ScreenText(term);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 5 "));
    EXPECT_TRUE(RowBlank(term, 6, 2, 79) && RowBlank(term, 20, 2, 79));
    EXPECT_TRUE(ColoursAt(term, 2, 79, 20, CellFg(term, 2, 20), Black));
    EXPECT_EQ(HighlightedCommand(term), 8);  // the bar opens on the command last picked

    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(AlbryHelp, LastRecordDeletedLeavesTheAreaBlackWithTheMessage)
{
    TempDir dir("help-deleted");
    std::vector<DiscRecord> records = NumberedRecords(3);
    records[2].RecNo = 0;
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 8);
    ASSERT_TRUE(WaitForTextAt(term, 34, 19, "Press any key"));
    // An arrow key closes the panel as well as the space used in the test before.
    SendKeys(term, KeyDown);
    ASSERT_TRUE(WaitForTextAt(term, 27, 21, "Record number 3 is deleted.")) << ScreenText(term);
    // A deleted record draws no card, so the whole height of the panel stays empty while the
    // message is up.
    for (int row = 6; row <= 20; ++row) {
        EXPECT_TRUE(RowBlank(term, row, 2, 79)) << row << ": " << RowText(term, row);
        EXPECT_TRUE(ColoursAt(term, 2, 79, row, CellFg(term, 2, row), Black)) << row;
    }
    SendKeys(term, "k");
    ASSERT_TRUE(WaitForCommandBar(term));
    // Ending the pause does not bring an earlier card back either.
    EXPECT_TRUE(RowBlank(term, 12, 2, 79));

    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(AlbryShow, SingleRecordIsOfferedAgainAndIsTheOnlyNumberAccepted)
{
    TempDir dir("show-one");
    Terminal* term = StartAlbry(dir.Path);  // the sample record only
    PickCommand(term, 1);
    ASSERT_TRUE(WaitForOffer(term, 1, "1")) << ScreenText(term);
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForAnother(term));
    SendKeys(term, KeyEnter);
    // The new offer reads just like the one before it, so the test first waits for the question to
    // go; otherwise the old text could satisfy the next wait.
    ASSERT_TRUE(WaitUntil(term, [&] { return RowBlank(term, 23, 3, 77); }));
    ASSERT_TRUE(WaitForOffer(term, 1, "1"));  // stays at the count
    // End puts the cursor behind the offered 1, so the field becomes 11, which is above the count
    // of 1.
    SendKeys(term, KeyEnd + "1" + KeyEnter);
    std::string range = FitCenter("Entry must be in the range of 1 to 1 - press any key ", 76, ' ');
    ASSERT_TRUE(WaitForTextAt(term, 3, 22, range)) << ScreenText(term);
    // The x is spent on the message. At the first digit Backspace finds nothing to its left and
    // Del removes one digit, so 11 becomes 1 and Enter is accepted.
    SendKeys(term, "x" + KeyBackspace + KeyDel + KeyEnter);  // editing starts again on the first digit
    ASSERT_TRUE(WaitForAnother(term)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 1 "));
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}
