// albry's input as terminals deliver it, end to end: the notice of a window too small for the
// screen as a way out, typed letters beyond ASCII as text, control strings and malformed
// reports swallowed in a field, the mouse before keys that arrived with it.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"

using namespace albry_test;

namespace {

std::string Move(int col, int row) { return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }
std::string Click(int col, int row)
{
    std::string at = std::to_string(col) + ";" + std::to_string(row);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

size_t Bells(Terminal* term)
{
    return static_cast<size_t>(std::count(OutputLog(term).begin(), OutputLog(term).end(), '\a'));
}

// albry in dir on a window of 80 x rows.
Terminal* StartSmall(const std::string& dir, int rows)
{
    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir;
    options.Rows = rows;
    options.Env = {"ALBRY_PRINTER=/dev/null", "ESCDELAY=25", "COLORTERM="};
    return StartProgram(options);
}

const std::string Notice = "The window is 80 x 24; albry needs at least 80 x 25.";

// Records whose texts hold code page 437 letters: o umlaut 148, a grave 133.
std::vector<DiscRecord> AccentCollection()
{
    return {MakeRecord(1, "Enya", "Shepherd", 'C'), MakeRecord(2, "Bj\x94rk", "Homogenic", 'C'),
            MakeRecord(3, "Air", "Voil\x85", 'A')};
}

bool WaitForComplete(Terminal* term, const std::string& upper)
{
    return WaitForText(term, "Search for " + upper + " complete, press any key.", 23);
}

// Find: types text (as UTF-8) and Enter at the search prompt.
void Search(Terminal* term, const std::string& typed)
{
    ASSERT_TRUE(WaitForText(term, "Search CD database for what? : ", 21)) << ScreenText(term);
    SendKeys(term, typed + KeyEnter);
}

// From a finished search back to a new one.
void SearchAgain(Terminal* term, const std::string& completeText)
{
    ASSERT_TRUE(WaitForComplete(term, completeText)) << ScreenText(term);
    SendKeys(term, "x");
    AnswerBar(term, 3, 21, "Search for something else? ", true);
}

}  // namespace

TEST(AlbryTerminalInput, KeysAtTheSizeNoticeAreDroppedAndGrowingCarriesOn)
{
    TempDir dir("notice");
    std::vector<DiscRecord> records = NumberedRecords(3);
    WriteCollection(dir.Path, records);
    Terminal* term = StartSmall(dir.Path, 24);
    ASSERT_TRUE(WaitForText(term, Notice)) << ScreenText(term);
    EXPECT_TRUE(WaitForText(term, "Make the window larger, or press Q to quit."));
    // Right and Enter would start Add; a click would start Show; neither may be kept.
    SendKeys(term, KeyRight + KeyEnter);
    SendKeys(term, Move(40, 13) + Click(40, 13) + "x" + KeyDown);
    Settle(term, 300, 2000);
    ResizeTerminal(term, 80, 25);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    Settle(term, 300, 2000);
    EXPECT_EQ(HighlightedCommand(term), 1);
    EXPECT_EQ(QuitAlbry(term), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
    StopProgram(term);
}

TEST(AlbryTerminalInput, CtrlCEscAndQLeaveTheSizeNotice)
{
    TempDir dir("notice-quit");
    WriteCollection(dir.Path, NumberedRecords(2));
    for (const std::string key : {"\x03", "\x1b", "q", "Q"}) {
        SCOPED_TRACE("key " + std::to_string(static_cast<unsigned char>(key[0])));
        Terminal* term = StartSmall(dir.Path, 24);
        ASSERT_TRUE(WaitForText(term, Notice)) << ScreenText(term);
        SendKeys(term, key);
        ASSERT_TRUE(WaitExit(term)) << ScreenText(term);
        EXPECT_EQ(ExitCode(term), 1);
        EXPECT_FALSE(AltScreenOn(term));
        EXPECT_TRUE(CursorVisible(term));
        EXPECT_FALSE(MouseReportingOn(term));
        termios modes{};
        ASSERT_TRUE(PtyModes(term, modes));
        EXPECT_TRUE((modes.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON));
        EXPECT_TRUE(WaitForText(term, "albry: the terminal is 80 x 24; albry needs at least 80 x 25."))
            << ScreenText(term);
        StopProgram(term);
    }
}

// Started without a controlling terminal (su -c, setsid), albry is sent no resize signal: it
// finds the change itself, shows the notice, and draws the screen again once it has grown.
TEST(AlbryTerminalInput, WithoutAControllingTerminalAResizeIsFoundAllTheSame)
{
    TempDir dir("no-ctty");
    std::vector<DiscRecord> records = NumberedRecords(2);
    WriteCollection(dir.Path, records);
    // The child gives the pseudo-terminal up as its controlling terminal; the hang-up that
    // this sends to the child itself is ignored meanwhile.
    auto noControllingTerminal = [] {
        signal(SIGHUP, SIG_IGN);
        ioctl(STDIN_FILENO, TIOCNOTTY);
        signal(SIGHUP, SIG_DFL);
    };
    Terminal* term = StartAlbry(dir.Path, {}, true, {}, noControllingTerminal);
    ResizeTerminal(term, 70, 20);
    ASSERT_TRUE(WaitForText(term, "The window is 70 x 20; albry needs at least 80 x 25.")) << ScreenText(term);
    ResizeTerminal(term, 80, 25);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    // Drawn whole again: the banner and the card above the bar too.
    EXPECT_NE(RowText(term, 3).find("Albry for Linux - a music collection catalogue"), std::string::npos)
        << ScreenText(term);
    EXPECT_NE(RowText(term, 7).find("Record #1 of 2"), std::string::npos) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(AlbryTerminalInput, TypedLettersAreStoredAsCodePageBytesInFindAndAdd)
{
    TempDir dir("accents");
    std::vector<DiscRecord> records = AccentCollection();
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);

    // a grave is code 133, the left button's, and has no capital in the code page; o umlaut
    // 148 is found as its capital, 153.
    PickCommand(term, 9);
    Search(term, "Voil\xc3\xa0");
    ASSERT_TRUE(WaitForText(term, "Found VOIL\xc3\xa0 in Record #3", 21)) << ScreenText(term);
    AnswerBar(term, 3, 22, "Continue searching? ", false);
    SearchAgain(term, "VOIL\xc3\xa0");
    Search(term, "Bj\xc3\xb6rk");
    ASSERT_TRUE(WaitForText(term, "Found BJ\xc3\x96RK in Record #2", 21)) << ScreenText(term);
    AnswerBar(term, 3, 22, "Continue searching? ", false);
    SearchAgain(term, "BJ\xc3\x96RK");
    // o slash is not in the code page: the error beep, nothing stored.
    size_t bells = Bells(term);
    Search(term, "Q\xc3\xb8");
    ASSERT_TRUE(WaitForComplete(term, "Q")) << ScreenText(term);
    EXPECT_EQ(Bells(term), bells + 1);
    SendKeys(term, "x");
    AnswerBar(term, 3, 21, "Search for something else? ", false);

    // The add form: artist and title typed with letters beyond ASCII.
    PickCommand(term, 2);
    ASSERT_TRUE(WaitForText(term, "The Singer or Group", 21)) << ScreenText(term);
    SendKeys(term, "Bj\xc3\xb6rk & Sigur R\xc3\xb3s" + KeyEnter);
    ASSERT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
    SendKeys(term, "Voil\xc3\xa0 M\xc3\xb8" + KeyEnter);
    ASSERT_TRUE(WaitForTextAt(term, 5, 12, "Type : A B C D E F G H I J")) << ScreenText(term);
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForText(term, "You have 4 lines", 21)) << ScreenText(term);
    SendKeys(term, KeyEnter + KeyEnter + KeyEnter + KeyEnter);
    AnswerBar(term, 3, 22, "Save this record? ", true);
    AnswerBar(term, 4, 23, "Add another? ", false);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);

    std::vector<DiscRecord> saved = ReadCollection(dir.Path);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(TextOf(saved[3].Artist), "Bj\x94rk & Sigur R\xa2s");
    EXPECT_EQ(TextOf(saved[3].Title), "Voil\x85 M");
    StopProgram(term);
}

TEST(AlbryTerminalInput, ControlStringsAndMalformedReportsLeaveNothingInAField)
{
    TempDir dir("strings");
    WriteCollection(dir.Path, AccentCollection());
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, 9);
    Search(term, "ab" + std::string("\x1b]11;rgb:0000/0000/0000\x1b\\") + "\x1bP1$r0m\x1b\\" + "\x1b_Gi=1;OK\x1b\\" +
                     "\x1b]0;title\x07" + "\x1b[<35;-5;-7M" + "cd");
    ASSERT_TRUE(WaitForComplete(term, "ABCD")) << ScreenText(term);
    SendKeys(term, "x");
    AnswerBar(term, 3, 21, "Search for something else? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(AlbryTerminalInput, MouseBeforeTheKeysThatArrivedWithIt)
{
    TempDir dir("mouse-first");
    WriteCollection(dir.Path, NumberedRecords(3));
    Terminal* term = StartAlbry(dir.Path);
    // The first report only tells albry where the terminal's pointer is.
    SendKeys(term, Move(40, 13));
    Settle(term, 200, 2000);
    ASSERT_EQ(HighlightedCommand(term), 1);

    // Left and a move to the left in one write at Show: the move first (the bar does not wrap
    // under the mouse), then Left wraps to Quit.
    SendKeys(term, KeyLeft + Move(37, 13));
    ASSERT_TRUE(WaitUntil(term, [&] { return HighlightedCommand(term) == 11; })) << ScreenText(term);
    Settle(term, 300, 2000);
    EXPECT_EQ(HighlightedCommand(term), 11);

    // The same two in two writes, the key taken before the move arrives: Quit, then Print.
    // (Movements count from the previous report, at column 37.)
    SendKeys(term, KeyRight);
    ASSERT_TRUE(WaitUntil(term, [&] { return HighlightedCommand(term) == 1; }));
    SendKeys(term, KeyLeft);
    ASSERT_TRUE(WaitUntil(term, [&] { return HighlightedCommand(term) == 11; }));
    SendKeys(term, Move(34, 13));
    ASSERT_TRUE(WaitUntil(term, [&] { return HighlightedCommand(term) == 10; })) << ScreenText(term);

    // A key and a left click in one write at Show: the click picks Show first, and Right
    // goes to its number field (the other way round, Right would move on to Add).
    SendKeys(term, KeyRight + KeyRight);
    ASSERT_TRUE(WaitUntil(term, [&] { return HighlightedCommand(term) == 1; }));
    SendKeys(term, KeyRight + Click(34, 13));
    ASSERT_TRUE(WaitForText(term, "Show which record? (1-3) : ", 21)) << ScreenText(term);
    SendKeys(term, KeyAltD + "2" + KeyEnter);
    ASSERT_TRUE(WaitForText(term, "Show another? ", 23)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #2 of 3 ")) << ScreenText(term);
    StopProgram(term);
}
