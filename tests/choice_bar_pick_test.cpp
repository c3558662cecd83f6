// AskChoice on the in-memory screen, driven by the scripted input source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen_buffer.h"
#include "platform/scripted_input.h"
#include "tests/memory_screen.h"
#include "toolkit/choice_bar.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

using namespace TermKeys;

// The mouse: each call moves the terminal's pointer two cells on from where it was last
// reported, which is beyond the dead zone of the freshly parked pointer.
int MouseCol = 40, MouseRow = 13;
// Builds an SGR mouse report for motion with no button held and stores the new position, so the
// strings depend on the order of the calls. A braced list evaluates from left to right: from row
// 13, {MouseDown(), MouseUp()} reports row 15 and then row 13.
std::string Mouse(int dc, int dr)
{
    MouseCol += dc;
    MouseRow += dr;
    return "\x1b[<35;" + std::to_string(MouseCol) + ";" + std::to_string(MouseRow) + "M";
}
std::string MouseRight() { return Mouse(2, 0); }
std::string MouseLeft() { return Mouse(-2, 0); }
std::string MouseDown() { return Mouse(0, 2); }
std::string MouseUp() { return Mouse(0, -2); }

// Queues the strings 50 ms apart, counted from the scripted clock's present time. The bytes of one
// string arrive together, while a lone Esc stays apart in time from the escape sequence of the key
// after it.
void Type(const std::vector<std::string>& keys)
{
    int at = ScriptedClockMs();
    for (const std::string& key : keys)
        FeedInputBytesAt(at += 50, key);
}

class ChoiceTest : public ::testing::Test {
protected:
    // Tests also call this in mid-body to start over, so it has to put back everything that a pick
    // depends on: input, screen, input style and pointer.
    void SetUp() override
    {
        ResetScriptedInput();
        DetectVideo();
        KeyboardSetup();
        ScreenSetup();
        SetInputDefaults();
        // Fills each character and attribute pair with a pattern, so that a cell AskChoice left
        // alone can be told from one it painted with a space.
        for (int i = 0; i < ScreenBytes; i += 2) {
            TextBuffer[i] = '#';
            TextBuffer[i + 1] = 0x01;
        }
        // Must agree with the report fed below, or the first Mouse call would move by some other
        // distance than the two cells it asks for.
        MouseCol = 40;
        MouseRow = 13;
        FeedInputBytes("\x1b[<35;40;13M");  // where the terminal's pointer starts
    }

    // The pick after the keys, starting from start.
    int Pick(const std::string& choices, const std::vector<std::string>& keys, int start = 1)
    {
        // All keys are queued before AskChoice runs. The check for leftover input then proves that
        // the last key ended the pick, not an earlier one.
        Type(keys);
        uint8_t pick = static_cast<uint8_t>(start);
        AskChoice(3, 5, "Do? ", choices, pick);
        EXPECT_EQ(ScriptedInputLeft(), 0u) << "keys left over";
        return pick;
    }
};

// A word keeps its offset within the choices string: the six-character prompt at column 3 puts
// "Yes" at 9, and "No", at offset 5, lands at 9 + 5 = 14.
TEST_F(ChoiceTest, WordPositionsAndColours)
{
    Type({Enter});
    uint8_t pick = 1;
    AskChoice(3, 5, "Save? ", "Yes  No", pick);
    EXPECT_EQ(Cells(3, 5, 6), "Save? ");
    EXPECT_EQ(Attr(3, 5), ColorByte(15, 0));
    EXPECT_EQ(Cells(9, 5, 3), "Yes");
    EXPECT_EQ(Cells(14, 5, 2), "No");
    EXPECT_EQ(Attr(9, 5), ColorByte(0, 7));   // picked
    EXPECT_EQ(Attr(14, 5), ColorByte(7, 0));  // not picked
    EXPECT_EQ(Cells(12, 5, 2), "##");         // the gap keeps what the screen showed
    EXPECT_EQ(Attr(12, 5), 0x01);
    EXPECT_EQ(Cells(16, 5, 1), "#");
}

// The leading ^ selects one word per row and takes up no column, so both words start at 1 + 5 = 6.
// A shorter word is not padded to the width of the longest.
TEST_F(ChoiceTest, VerticalLayoutAndUnderscores)
{
    Type({Enter});
    uint8_t pick = 2;
    AskChoice(1, 10, "Pick:", "^One Two_Three", pick);
    EXPECT_EQ(Cells(6, 10, 3), "One");
    EXPECT_EQ(Cells(6, 11, 9), "Two Three");
    EXPECT_EQ(Attr(6, 11), ColorByte(0, 7));
    EXPECT_EQ(Attr(6, 10), ColorByte(7, 0));
    EXPECT_EQ(Cells(9, 10, 1), "#");
}

// Start values outside the words count as word 1. From word 1 the three forward keys step 2, 3, 1,
// and the two backward keys step 3, 2.
TEST_F(ChoiceTest, MovesWithKeysAndWrapsAround)
{
    const std::string bar = "Show Add Edit";
    struct Case {
        const char* What;
        std::vector<std::string> Keys;
        int Start, Pick;
    };
    const Case cases[] = {
        {"Right", {Right, Enter}, 1, 2},
        {"Right on the last wraps", {Right, Enter}, 3, 1},
        {"Left on the first wraps", {Left, Enter}, 1, 3},
        {"space, Tab, Down go on", {" ", Tab, Down, Enter}, 1, 1},
        {"Shift+Tab, Up go back", {BackTab, Up, Enter}, 1, 2},
        {"letters do nothing", {"a", "E", "s", "y", "x", Enter}, 2, 2},
        {"right button ignored", {"\x1b[<2;40;13M\x1b[<2;40;13m", Enter}, 2, 2},
        {"a pick of 0 starts on word 1", {Enter}, 0, 1},
        {"a pick beyond the words starts on word 1", {Enter}, 9, 1},
        {"left button ends", {Right, "\x1b[<0;40;13M\x1b[<0;40;13m"}, 1, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(Pick(bar, c.Keys, c.Start), c.Pick) << c.What;
    }
    EXPECT_EQ(ScriptedBellCount(), 0);
}

// Unlike the keys, the mouse does not wrap. Each SetUp has to come before the next Pick, because
// the Mouse arguments are built from the position it restores.
TEST_F(ChoiceTest, MouseMovesOnlyAlongTheLayoutAndStopsAtTheEnds)
{
    EXPECT_EQ(Pick("A B C", {MouseRight(), Enter}, 1), 2);
    SetUp();
    EXPECT_EQ(Pick("A B C", {MouseRight(), Enter}, 3), 3);
    SetUp();
    EXPECT_EQ(Pick("A B C", {MouseLeft(), Enter}, 1), 1);
    SetUp();
    EXPECT_EQ(Pick("A B C", {MouseDown(), MouseUp(), MouseDown(), Enter}, 2), 2);
    SetUp();
    EXPECT_EQ(Pick("^A B C", {MouseDown(), MouseDown(), MouseDown(), Enter}, 1), 3);
    SetUp();
    EXPECT_EQ(Pick("^A B C", {MouseUp(), Enter}, 1), 1);
    SetUp();
    EXPECT_EQ(Pick("^A B C", {MouseRight(), MouseRight(), Enter}, 1), 1);
    SetUp();
    // The cursor keys still wrap in the vertical layout.
    EXPECT_EQ(Pick("^A B C", {Up, Enter}, 1), 3);
}

TEST_F(ChoiceTest, EscWithAndWithoutEscapeEnds)
{
    // Esc does not bring back the starting pick: the word reached with Right is returned, and
    // LastKey alone tells Esc from Enter.
    EXPECT_EQ(Pick("Yes No", {Right, Esc}, 1), 2);
    EXPECT_EQ(InputStyle.LastKey, Key::Esc);
    SetUp();
    InputStyle.EscapeEnds = false;
    EXPECT_EQ(Pick("Yes No", {Esc, Right, Enter}, 1), 2);
    EXPECT_EQ(InputStyle.LastKey, Key::Enter);
    EXPECT_EQ(ScriptedBellCount(), 0);
}

// A finish key is matched by case: Right moves to word 2, Y is passed over, and y ends with 2. The
// right button, ignored by default, ends the pick once it is in the set.
TEST_F(ChoiceTest, FinishKeysAreTestedOnTheKeyAsRead)
{
    InputStyle.FinishKeys.set('y');
    InputStyle.FinishKeys.set(Key::RightButton);
    EXPECT_EQ(Pick("Yes No", {Right, "Y", "y"}, 1), 2);  // Y does nothing, y ends
    EXPECT_EQ(InputStyle.LastKey, 'y');
    SetUp();
    InputStyle.FinishKeys.set(Key::RightButton);
    EXPECT_EQ(Pick("Yes No", {"\x1b[<2;40;13M\x1b[<2;40;13m"}, 2), 2);
    EXPECT_EQ(InputStyle.LastKey, Key::RightButton);
}

// No keys are queued here. The values 5 and 77 and the untouched # cells show that AskChoice
// returns without drawing, reading a key or changing its results.
TEST_F(ChoiceTest, FewerThanTwoWordsReturnAtOnce)
{
    for (const char* choices : {"Only", "", "   ", "^One"}) {
        SetUp();
        InputStyle.LastKey = 77;
        uint8_t pick = 5;
        AskChoice(3, 5, "Prompt? ", choices, pick);
        EXPECT_EQ(pick, 5);
        EXPECT_EQ(InputStyle.LastKey, 77);
        EXPECT_EQ(Cells(3, 5, 8), "########");
    }
}

TEST_F(ChoiceTest, WordsBeyondThe80thCharacterAreNeverOffered)
{
    // The x word fills characters 1 to 76, yy 78 and 79, and zz starts at 81. Were zz offered, two
    // steps right would end on 3.
    std::string choices = std::string(76, 'x') + " yy zz";
    EXPECT_EQ(Pick(choices, {Right, Right, Enter}, 1), 1);  // two words: wraps to 1
}

TEST_F(ChoiceTest, CursorDuringAndAfter)
{
    CursorTo(70, 20);
    CursorOff();
    // Static, so that the captureless lambda can write to them. Each wait overwrites the values,
    // which leaves those of the last wait, after Right has moved to "Add".
    static uint8_t col, row, start;
    WaitHook = [] {
        uint8_t end;
        ReadCursor(col, row, start, end);
    };
    Pick("Show Add Edit", {Right, Enter}, 1);
    EXPECT_EQ(col, 12);  // on the first character of "Add": 3 + 4 + 6 - 1
    EXPECT_EQ(row, 5);
    EXPECT_EQ(start, 6);  // the line cursor
    EXPECT_EQ(Attr(7, 5), ColorByte(7, 0));
    EXPECT_EQ(Attr(12, 5), ColorByte(0, 7));
    // After the return, the position and the shape set by CursorOff are back, although the line
    // cursor was on during the wait.
    uint8_t c, r, s, e;
    ReadCursor(c, r, s, e);
    EXPECT_EQ(c, 70);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(s, 14);
    ResetKeyHooks();
}

}  // namespace
