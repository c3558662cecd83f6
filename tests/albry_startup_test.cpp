// albry from start to end on a pseudo-terminal: the first start in an empty directory, a start
// on an existing collection, the main screen and the status line, Quit, and the ways a start
// is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <regex>
#include <string>
#include <vector>

#include "albry/main_screen.h"
#include "platform/lock.h"
#include "tests/albry_fixture.h"
#include "tests/unprivileged.h"

using namespace albry_test;

namespace {

// The program's output with the escape sequences taken out: the texts it wrote.
std::string PlainOutput(Terminal* term)
{
    // Messages that albry draws and then erases are gone from the screen but not from the output
    // log, so the tests search this stripped log for them.
    const std::string& log = OutputLog(term);
    std::string out;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] != '\x1b') {
            out += log[i];
            continue;
        }
        // A control sequence runs from ESC [ to a final byte in 0x40..0x7e. For ESC[31mHi, i goes
        // from the ESC to the '3', stops on the 'm', and the loop's own ++i moves on to the 'H'.
        if (i + 1 < log.size() && log[i + 1] == '[') {
            i += 2;
            while (i < log.size() && !(log[i] >= 0x40 && log[i] <= 0x7e))
                ++i;
        } else if (i + 1 < log.size() && log[i + 1] == ']') {
            while (i < log.size() && log[i] != '\a' && log.compare(i, 2, "\x1b\\") != 0)
                ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// Names come in readdir order, unsorted, which is enough for callers that compare against an empty
// list or a single name. A directory that can't be opened also gives an empty list.
std::vector<std::string> DirectoryNames(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        // The lock file is left out, so a comparison holds whether or not one stays beside the
        // data.
        if (name != "." && name != ".." && name != LockFileName) names.push_back(name);
    }
    if (d) closedir(d);
    return names;
}

// The record albry writes when it finds no records. Tests compare it byte for byte through
// RecordBytes, so the texts, the type letter and the single note must match what albry stores
// exactly.
DiscRecord SampleRecord()
{
    return MakeRecord(1, "Blue Marlo", "Lanterns Over Still Water", 'C', {"Doesn't everyone have it?!"});
}

// Whether the terminal is as albry found it: normal screen, cursor shown, no mouse reports.
void ExpectTerminalRestored(Terminal* term)
{
    // Meaningful only once the program has ended, so callers wait for the exit first. EXPECT
    // rather than ASSERT lets one run report each mode that was left on.
    EXPECT_FALSE(AltScreenOn(term));
    EXPECT_TRUE(CursorVisible(term));
    EXPECT_FALSE(MouseReportingOn(term));
}

}  // namespace

TEST(AlbryStartup, FirstStartInAnEmptyDirectoryWritesAndShowsTheSampleRecord)
{
    TempDir dir("first-start");
    Terminal* term = StartAlbry(dir.Path);

    // Row 5 said so while the file was written, and is blank again now.
    EXPECT_NE(PlainOutput(term).find("No data file found, creating a new one..."), std::string::npos);
    EXPECT_TRUE(RowBlank(term, 5, 2, 79)) << RowText(term, 5);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes({SampleRecord()}));

    // The banner and the frame.
    EXPECT_EQ(CellChar(term, 1, 1), 0x25A0u);
    // 0x25A0 above is a filled square, and 0x250C and 0x2514 below are the left corners of the
    // frame, at rows 4 and 24.
    EXPECT_EQ(CellFg(term, 1, 1), LightBlue);
    EXPECT_EQ(CellFg(term, 80, 2), Blue);
    EXPECT_EQ(CellFg(term, 1, 3), Blue);
    EXPECT_TRUE(TextAt(term, 37, 2, " Albry "));
    EXPECT_TRUE(ColoursAt(term, 37, 43, 2, LightCyan, Black));
    std::string notice = RowText(term, 3);
    EXPECT_NE(notice.find(" Albry for Linux"), std::string::npos) << notice;
    EXPECT_EQ(CellChar(term, 1, 4), 0x250Cu);
    EXPECT_EQ(CellChar(term, 1, 24), 0x2514u);
    EXPECT_EQ(CellFg(term, 1, 4), LightBlue);

    // The card of the sample record.
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 1 ")) << RowText(term, 7);
    // The header is centred on the card: its 16 characters start at 40 - 16 / 2 = 32 and end at
    // 47.
    EXPECT_TRUE(ColoursAt(term, 32, 47, 7, LightCyan, Blue));
    EXPECT_TRUE(TextAt(term, 5, 9, "Artist: Blue Marlo "));
    // The label's colour covers "Artist:" and the blank after it, columns 5..12. The value's
    // colour fills the whole field, 13..76, however short the text is.
    EXPECT_TRUE(ColoursAt(term, 5, 12, 9, Yellow, Blue));
    EXPECT_TRUE(ColoursAt(term, 13, 76, 9, White, Blue));
    EXPECT_TRUE(TextAt(term, 5, 10, "Title : Lanterns Over Still Water "));
    EXPECT_TRUE(TextAt(term, 5, 12, "Type  : Compact Disc       "));
    EXPECT_TRUE(ColoursAt(term, 13, 30, 12, White, Blue));
    EXPECT_TRUE(TextAt(term, 38, 14, "Notes"));
    EXPECT_TRUE(ColoursAt(term, 38, 42, 14, Yellow, Blue));
    EXPECT_TRUE(TextAt(term, 5, 15, " Doesn't everyone have it?! "));
    for (int row = 15; row <= 18; ++row)
        EXPECT_TRUE(ColoursAt(term, 5, 76, row, Blue, Cyan)) << row;
    // 72 blanks span columns 5..76. The sample has one note, so the second note row must be empty
    // yet still painted as part of the box.
    EXPECT_TRUE(TextAt(term, 5, 16, std::string(72, ' ')));

    // The command area: the two menu lines and the bar, opening on Show.
    EXPECT_TRUE(TextAt(term, 3, 21, "       Data commands : Browse, Add, Edit, Delete, Sort, List CD's,"));
    EXPECT_TRUE(TextAt(term, 3, 22, "                       Pack the Data, Get Help, Search, Quit to DOS."));
    EXPECT_TRUE(ColoursAt(term, 10, 20, 21, White, Black));
    EXPECT_TRUE(TextAt(term, 8, 23, "Do which? Show Add Edit Delete Sort List Pack Help Find Print Quit"));
    EXPECT_TRUE(ColoursAt(term, 8, 17, 23, Yellow, Black));
    EXPECT_EQ(HighlightedCommand(term), 1);
    // "Do which? " takes columns 8..17 and Show 18..21, so Add stands at 23..25 and must have the
    // colour of a command that is not highlighted.
    EXPECT_TRUE(ColoursAt(term, 23, 25, 23, Cyan, Black));

    // The status line: labels, separators, indicators and the clock and date of now.
    for (int col = 1; col <= 80; ++col)
        EXPECT_EQ(CellBg(term, col, 25), Red) << col;
    EXPECT_TRUE(TextAt(term, 2, 25, "Time : "));
    EXPECT_TRUE(ColoursAt(term, 2, 7, 25, Yellow, Red));
    std::string clock = Cols(term, 25, 9, 16);
    // The minute can change while the test runs, so the form of a 12-hour clock is checked, with
    // hours 01..12, and not a particular time.
    EXPECT_TRUE(std::regex_match(clock, std::regex("(0[1-9]|1[0-2]):[0-5][0-9] [ap]m"))) << clock;
    EXPECT_TRUE(ColoursAt(term, 9, 16, 25, White, Red));
    EXPECT_TRUE(TextAt(term, 28, 25, "│ Mouse │ Num │ Cap │ Scr │"));
    // The separators follow from the label widths: "│ Mouse " takes 8 columns, 28 to 36, and each
    // of the three shorter labels takes 6, giving 42, 48 and 54.
    for (int col : {28, 36, 42, 48, 54})
        EXPECT_EQ(CellFg(term, col, 25), Blue) << col;
    EXPECT_EQ(CellFg(term, 30, 25), Yellow);  // the harness terminal reports the mouse
    // The test sets no lock keys, so either colour is accepted for Num, Cap and Scr, but the three
    // letters of a label must share it.
    for (int col : {38, 44, 50}) {
        int fg = CellFg(term, col, 25);
        EXPECT_TRUE(fg == Blue || fg == Yellow) << col << " " << fg;
        EXPECT_TRUE(ColoursAt(term, col, col + 2, 25, fg, Red));
    }
    EXPECT_TRUE(TextAt(term, 65, 25, "Date : "));
    EXPECT_TRUE(ColoursAt(term, 65, 71, 25, Yellow, Red));
    std::string date = Cols(term, 25, 72, 79);
    std::string today = DateText();
    // Midnight may pass between the drawing of the line and the call to DateText, so a well-formed
    // date is accepted even when it is not today's.
    EXPECT_TRUE(date == today || std::regex_match(date, std::regex("[01][0-9]-[0-3][0-9]-[0-9][0-9]"))) << date;
    EXPECT_TRUE(ColoursAt(term, 72, 79, 25, White, Red));

    // Quit: no question, the terminal as it was, exit code 0, the file as written.
    EXPECT_EQ(QuitAlbry(term), 0);
    ExpectTerminalRestored(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes({SampleRecord()}));
    StopProgram(term);
}

TEST(AlbryStartup, ExistingCollectionOfAnyNameCaseIsOpenedAndCounted)
{
    TempDir dir("existing");
    std::vector<DiscRecord> records = NumberedRecords(3);
    // The fragment is shorter than a record, so the count must stay at 3. The same bytes are
    // compared after Quit, which shows the fragment was neither cut off nor filled up.
    std::string bytes = RecordBytes(records) + std::string(100, 'z');  // a trailing fragment
    WriteFileBytes(dir.File("albry.dat"), bytes);
    Terminal* term = StartAlbry(dir.Path);

    EXPECT_NE(PlainOutput(term).find("Found 3 data record(s)."), std::string::npos);
    EXPECT_TRUE(RowBlank(term, 5, 2, 79));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 3 ")) << RowText(term, 7);
    EXPECT_TRUE(TextAt(term, 5, 9, "Artist: Artist 1 "));
    EXPECT_TRUE(TextAt(term, 5, 12, "Type  : LP/Album/Record   "));

    // Keys that mean nothing at the bar change nothing: letters, an unknown sequence, Esc.
    SendKeys(term, "xyzQ\x03\x1a\x1b[99~\x1b[<2;41;13M\x1b[<2;41;13m");  // Ctrl+C, Ctrl+Z, right button
    SendEsc(term);
    // Ignored keys leave nothing on the screen to wait for, so the output is left to settle before
    // checking that nothing changed.
    Settle(term);
    EXPECT_TRUE(AtCommandBar(term));
    EXPECT_EQ(HighlightedCommand(term), 1);
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 3 "));

    EXPECT_EQ(QuitAlbry(term), 0);
    ExpectTerminalRestored(term);
    EXPECT_EQ(ReadFileBytes(dir.File("albry.dat")), bytes);
    // A second name here would mean that albry missed the lower-case file and made its own
    // ALBRY.DAT.
    EXPECT_EQ(DirectoryNames(dir.Path), std::vector<std::string>{"albry.dat"});
    StopProgram(term);
}

TEST(AlbryStartup, EmptyFileGetsTheSampleRecordUnderItsOwnName)
{
    // An empty file is handled like a missing one, with the same message and sample record, but
    // the existing spelling of the name is kept.
    TempDir dir("empty-file");
    WriteFileBytes(dir.File("Albry.Dat"), "");
    Terminal* term = StartAlbry(dir.Path);
    EXPECT_NE(PlainOutput(term).find("No data file found, creating a new one..."), std::string::npos);
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 1 "));
    EXPECT_EQ(QuitAlbry(term), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("Albry.Dat")), RecordBytes({SampleRecord()}));
    EXPECT_EQ(DirectoryNames(dir.Path), std::vector<std::string>{"Albry.Dat"});
    StopProgram(term);
}

TEST(AlbryStartup, FileShorterThanARecordIsRefusedAndLeftAlone)
{
    // The sizes run up to 416 bytes, which is still less than one record.
    for (size_t size : {size_t{1}, size_t{100}, size_t{416}}) {
        TempDir dir("short-file");
        std::string bytes(size, '\x07');
        WriteFileBytes(dir.File("ALBRY.DAT"), bytes);
        Terminal* term = StartAlbry(dir.Path, {}, false);
        ASSERT_TRUE(WaitExit(term)) << size;
        EXPECT_EQ(ExitCode(term), 1) << size;
        std::string out = PlainOutput(term);
        EXPECT_NE(out.find("holds no whole record"), std::string::npos) << out;
        // ESC[?1049h switches to the alternate screen. Its absence shows that the refusal came
        // before any full-screen drawing, so the message stays on the user's normal screen.
        EXPECT_EQ(OutputLog(term).find("\x1b[?1049h"), std::string::npos) << "the terminal was taken";
        EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), bytes);
        StopProgram(term);
    }
}

TEST(AlbryStartup, DataFileThatCannotBeOpenedEndsWithError5AndTheTerminalRestored)
{
    TempDir dir("unopenable");
    ASSERT_EQ(mkdir(dir.File("ALBRY.DAT").c_str(), 0755), 0);  // stops root as well
    Terminal* term = StartAlbry(dir.Path, {}, false);
    ASSERT_TRUE(WaitExit(term)) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), 5);
    ExpectTerminalRestored(term);
    EXPECT_NE(PlainOutput(term).find("runtime error 5"), std::string::npos) << PlainOutput(term);
    // The directory standing in for the data file must stay empty: nothing may be created inside
    // it.
    EXPECT_TRUE(DirectoryNames(dir.File("ALBRY.DAT")).empty());
    StopProgram(term);
}

TEST(AlbryStartup, DataFileWithoutPermissionEndsWithError5AndIsUntouched)
{
    Unprivileged who;
    // Root passes over permission bits, so this case needs an ordinary user to run albry as, and
    // is skipped when there is none.
    if (!FindUnprivileged(who)) GTEST_SKIP() << NoUnprivileged;
    // 0444 can be read but not written, and it must be refused just like 0000: albry needs write
    // access from the start, even if only to show records.
    for (mode_t mode : {mode_t{0000}, mode_t{0444}}) {
        TempDir dir("no-permission");
        ASSERT_TRUE(MakeReachable(dir.Path));
        std::string bytes = RecordBytes(NumberedRecords(2));
        WriteFileBytes(dir.File("ALBRY.DAT"), bytes);
        ASSERT_EQ(chmod(dir.File("ALBRY.DAT").c_str(), mode), 0);
        Terminal* term = StartAlbry(dir.Path, {}, false, {}, [who] { DropPrivileges(who); });
        ASSERT_TRUE(WaitExit(term)) << ScreenText(term);
        EXPECT_EQ(ExitCode(term), 5) << mode;
        ExpectTerminalRestored(term);
        // Mode 0000 would also keep a test that is not run by root from reading the file back, so
        // the bits are restored before the comparison.
        chmod(dir.File("ALBRY.DAT").c_str(), 0644);
        EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), bytes);
        StopProgram(term);
    }
}

TEST(AlbryStartup, StandardInputNotATerminalIsRefused)
{
    TempDir dir("not-a-terminal");
    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir.Path;
    // Only descriptor 0 is replaced. Output still goes to the terminal, which is how the refusal
    // can be read from the log.
    options.InChild = [] {
        int fd = open("/dev/null", O_RDONLY);
        if (fd >= 0) dup2(fd, 0);
    };
    Terminal* term = StartProgram(options);
    ASSERT_TRUE(WaitExit(term));
    EXPECT_EQ(ExitCode(term), 1);
    EXPECT_NE(PlainOutput(term).find("must be a terminal"), std::string::npos) << PlainOutput(term);
    EXPECT_EQ(OutputLog(term).find("\x1b[?1049h"), std::string::npos);
    EXPECT_TRUE(DirectoryNames(dir.Path).empty());  // no data file was made
    StopProgram(term);
}

TEST(AlbryStartup, HelpVersionAndUnknownArguments)
{
    struct Case {
        std::vector<std::string> Args;
        int Code;
        const char* Text;
    };
    // Text is used as a regular expression, so the version number can change without breaking the
    // test. The last case shows that --help is accepted only on its own; with another argument it
    // ends with code 2 like an unknown option.
    for (const Case& c : std::vector<Case>{{{"--help"}, 0, "Usage: albry"},
                                           {{"--version"}, 0, "albry [0-9]+\\.[0-9]+"},
                                           {{"-x"}, 2, "Usage: albry"},
                                           {{"--help", "extra"}, 2, "Usage: albry"}}) {
        TempDir dir("arguments");
        Terminal* term = StartAlbry(dir.Path, {}, false, c.Args);
        ASSERT_TRUE(WaitExit(term)) << c.Args[0];
        EXPECT_EQ(ExitCode(term), c.Code) << c.Args[0];
        EXPECT_TRUE(std::regex_search(PlainOutput(term), std::regex(c.Text))) << PlainOutput(term);
        // Whatever the arguments, these runs must end before a data file is created.
        EXPECT_TRUE(DirectoryNames(dir.Path).empty());
        StopProgram(term);
    }
}
