// The status line's texts, the media type line and the record card, drawn in process into the
// text buffer (no terminal: the scripted input source and its clock stand in for the user).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/keyboard.h"
#include "platform/screen_buffer.h"
#include "platform/scripted_input.h"
#include "tests/albry_fixture.h"
#include "toolkit/checks.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

using namespace albry_test;

namespace {

// Coordinates count from 1 on an 80-column screen of two-byte cells, the character first and its
// colour after it: column 5 of row 12 is at (11 * 80 + 4) * 2 = 1768. A run past column 80 goes on
// into the next row.
std::string BufferText(int col, int row, int n)
{
    std::string text;
    for (int c = col; c < col + n; ++c)
        text += static_cast<char>(TextBuffer[((row - 1) * 80 + c - 1) * 2]);
    return text;
}

int BufferAttr(int col, int row) { return TextBuffer[((row - 1) * 80 + col - 1) * 2 + 1]; }

// The background sits in the high four bits, so foreground 14 on background 1 gives 30.
int Attr(int fg, int bg) { return bg * 16 + fg; }

// The toolkit started as albry starts it, working in a temporary directory.
class InProcess : public ::testing::Test {
protected:
    TempDir Dir{"main-screen"};
    std::string OldDir;

    // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs. OldDir is taken
    // before the change of directory because TearDown goes back to it.
    void SetUp() override
    {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        OldDir = buf;
        ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
        ResetScriptedInput();
        DetectVideo();
        KeyboardSetup();
        ScreenSetup();
        ChecksSetup();
        SetInputDefaults();
    }
    // This runs before the fixture's members are destroyed, so the process has left the temporary
    // directory when Dir goes.
    void TearDown() override { ASSERT_EQ(chdir(OldDir.c_str()), 0); }
};

}  // namespace

TEST(StatusTexts, ClockAndDateFromGivenTimes)
{
    struct Clock {
        int Hour, Minute;
        const char* Text;
    };
    // Both hours that read as 12 are here, 0 as am and 12 as pm, and 13 wraps round to 01.
    for (const Clock& c : std::vector<Clock>{{0, 5, "12:05 am"},
                                             {12, 30, "12:30 pm"},
                                             {13, 7, "01:07 pm"},
                                             {9, 0, "09:00 am"},
                                             {9, 5, "09:05 am"},
                                             {11, 59, "11:59 am"},
                                             {23, 59, "11:59 pm"},
                                             {0, 0, "12:00 am"}})
        EXPECT_EQ(ClockTextFor(c.Hour, c.Minute), c.Text) << c.Hour << ":" << c.Minute;

    struct Date {
        int Year, Month, Day;
        const char* Text;
    };
    for (const Date& d : std::vector<Date>{
             {2001, 3, 5, "03-05-01"}, {2000, 12, 31, "12-31-00"}, {1999, 1, 1, "01-01-99"}, {2026, 10, 9, "10-09-26"}})
        EXPECT_EQ(DateTextFor(d.Year, d.Month, d.Day), d.Text) << d.Year;

    EXPECT_EQ(TwoDigits(7), "07");
    EXPECT_EQ(TwoDigits(42), "42");
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(ClockText().size(), 8u);
    EXPECT_EQ(DateText().size(), 8u);
}

TEST_F(InProcess, MediaTypeLineNamesEveryLetterAndOverwritesALongerName)
{
    // Each name is padded to 18 characters so that it covers the one drawn before. Lower case does
    // not count as a letter of the list, nor does 0xC3, which is 'C' with its top bit set.
    const std::vector<std::pair<uint8_t, std::string>> names = {
        {'A', "LP/Album/Record   "}, {'B', "45 rpm Record     "}, {'C', "Compact Disc      "},
        {'D', "Cassette Tape     "}, {'E', "8-Track Tape      "}, {'F', "Reel-to-Reel Tape "},
        {'G', "VHS Videotape     "}, {'H', "Beta Videotape    "}, {'I', "Laser Disc        "},
        {'J', "Other             "}, {'c', "Unknown           "}, {0, "Unknown           "},
        {'K', "Unknown           "}, {0xC3, "Unknown           "}};
    for (const auto& [letter, name] : names) {
        ShowMediaType('F');  // the longest name first: nothing of it may stay
        ShowMediaType(letter);
        // The 8 characters of the label, 18 of the name and 12 blanks fill the 38 columns from 5
        // to 42.
        EXPECT_EQ(BufferText(5, 12, 38), "Type  : " + name + std::string(12, ' ')) << int(letter);
        EXPECT_EQ(BufferAttr(5, 12), Attr(Yellow, Blue));
        EXPECT_EQ(BufferAttr(13, 12), Attr(White, Blue));
    }
}

TEST_F(InProcess, CardShowsFieldsInPlaceAndLeavesNoTraceOfALongerRecord)
{
    const std::string longArtist(64, 'X');
    DiscRecord damaged = MakeRecord(3, "Damaged", "Lengths", 'A', {"n1"});
    damaged.Artist.Length = 200;  // beyond the field: read as its capacity
    damaged.Notes[3].Length = 255;
    WriteCollection(Dir.Path, {MakeRecord(1, longArtist, std::string(64, 'T'), 'D', {"one", "two", "three", "four"}),
                               MakeRecord(2, "Short", "Brief", 'A'), damaged});
    RecordCount = 3;

    ShowRecord(1);
    EXPECT_EQ(BufferText(32, 7, 16), " Record #1 of 3 ");
    EXPECT_EQ(BufferAttr(32, 7), Attr(LightCyan, Blue));
    EXPECT_EQ(BufferText(5, 9, 72), "Artist: " + longArtist);  // columns 13..76 exactly
    EXPECT_EQ(BufferText(77, 9, 1), " ");
    EXPECT_EQ(BufferText(5, 15, 72), " " + FitLeft("one", 70, ' ') + " ");
    EXPECT_EQ(BufferAttr(5, 18), Attr(Blue, Cyan));
    EXPECT_EQ(BufferText(38, 14, 5), "Notes");

    ShowRecord(2);
    // All 64 columns of the field are compared, so an X left over from record 1 would show here.
    EXPECT_EQ(BufferText(5, 9, 72), "Artist: " + FitLeft("Short", 64, ' '));
    EXPECT_EQ(BufferText(5, 10, 72), "Title : " + FitLeft("Brief", 64, ' '));
    EXPECT_EQ(BufferText(5, 15, 72), std::string(72, ' '));
    EXPECT_EQ(BufferText(5, 12, 26), "Type  : LP/Album/Record   ");

    ShowRecord(3);
    EXPECT_EQ(BufferText(13, 9, 7), "Damaged");
    // Character 179 is the vertical line of code page 437. Taken at its word, a length of 200
    // starting in column 13 would run across the frame in column 78.
    EXPECT_EQ(BufferText(78, 9, 1), std::string(1, static_cast<char>(179)));  // the frame stands
    EXPECT_EQ(BufferText(78, 18, 1), std::string(1, static_cast<char>(179)));
}

TEST_F(InProcess, DeletedRecordLeavesTheCardAndPausesNineteenSteps)
{
    std::vector<DiscRecord> records = NumberedRecords(7);
    // Index 6 is position 7, and a RecNo of 0 marks that record as deleted.
    records[6].RecNo = 0;
    WriteCollection(Dir.Path, records);
    RecordCount = 7;

    ShowRecord(3);
    std::string card = BufferText(3, 7, 76);
    int before = ScriptedClockMs();
    ShowRecord(7);
    // No key is fed, so the pause runs its full 19 steps of 100 ms, measured on the scripted
    // clock.
    EXPECT_EQ(ScriptedClockMs() - before, 1900);
    // The deleted record is still read into CurrentRecord; only its drawing is left out.
    EXPECT_EQ(CurrentRecord.RecNo, 0);
    EXPECT_EQ(BufferText(3, 7, 76), card);
    // A blank card would also equal its saved copy, so the texts of record 3 are checked by
    // themselves.
    EXPECT_EQ(BufferText(32, 7, 16), " Record #3 of 7 ");
    EXPECT_EQ(BufferText(13, 9, 8), "Artist 3");
    EXPECT_EQ(BufferText(3, 21, 75), std::string(75, ' '));  // the message is gone again
}
