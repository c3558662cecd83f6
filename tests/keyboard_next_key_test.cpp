// NextKey, PauseOrKey and the virtual mouse, driven by the scripted input source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/scripted_input.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"

namespace {

std::string Report(int b, int col, int row, char final = 'M')
{
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col) + ";" + std::to_string(row) + final;
}
// Pointer reports: motion without a button, a press and a release of the left (0) or right (2).
std::string Move(int col, int row) { return Report(35, col, row); }
std::string Press(int button, int col = 40, int row = 13) { return Report(button, col, row); }
std::string Release(int button, int col = 40, int row = 13) { return Report(button, col, row, 'm'); }

class NextKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("ESCDELAY");
        ResetScriptedInput();
        KeyboardSetup();
        // The first report only tells where the terminal's pointer is.
        FeedInputBytes(Move(40, 13));
    }
    void TearDown() override { ResetKeyHooks(); }
};

TEST_F(NextKeyTest, SetupFindsTheScriptedMouse)
{
    EXPECT_TRUE(MousePresent);
    EXPECT_EQ(MouseColumnSlack, 1);
    SetScriptedMouse(false);
    KeyboardSetup();
    EXPECT_FALSE(MousePresent);
    EXPECT_EQ(MouseColumnSlack, 0);
}

TEST_F(NextKeyTest, DirectionsBeyondTheDeadZone)
{
    struct Case {
        int Col, Row;
        KeyCode Code;  // 0: nothing, the key that follows comes through
    };
    const Case cases[] = {
        {41, 13, Key::None},
        {39, 13, Key::None},
        {40, 14, Key::None},
        {40, 12, Key::None},
        {41, 14, Key::None},
        {42, 13, Key::MouseRight},
        {38, 13, Key::MouseLeft},
        {40, 15, Key::MouseDown},
        {40, 11, Key::MouseUp},
        // diagonals: vertical
        {42, 15, Key::MouseDown},
        {38, 11, Key::MouseUp},
        {38, 15, Key::MouseDown},
        {42, 11, Key::MouseUp},
        {80, 13, Key::MouseRight},
        {1, 25, Key::MouseDown},
    };
    for (const Case& c : cases) {
        ResetScriptedInput();
        FeedInputBytes(Move(40, 13) + Move(c.Col, c.Row) + "k");
        KeyCode got = NextKey();
        EXPECT_EQ(got, c.Code ? c.Code : 'k') << c.Col << "," << c.Row;
    }
}

TEST_F(NextKeyTest, SlowDriftAddsUpWithinOneWait)
{
    FeedInputBytesAt(100, Move(41, 13));
    FeedInputBytesAt(200, Move(42, 13));
    EXPECT_EQ(NextKey(), Key::MouseRight);
    // The next wait parks the pointer again: one more column is inside the dead zone.
    FeedInputBytesAt(300, Move(43, 13));
    FeedInputBytesAt(400, "k");
    EXPECT_EQ(NextKey(), 'k');
}

TEST_F(NextKeyTest, DriftDoesNotCarryOverToTheNextWait)
{
    FeedInputBytes(Move(41, 13) + "a");
    EXPECT_EQ(NextKey(), 'a');
    FeedInputBytes(Move(42, 13) + "b");
    EXPECT_EQ(NextKey(), 'b');
}

TEST_F(NextKeyTest, AMouseEventComesBeforeAKeyWaitingBehindIt)
{
    FeedInputBytes(Move(42, 13) + "a");
    EXPECT_EQ(NextKey(), Key::MouseRight);
    EXPECT_EQ(NextKey(), 'a');
}

TEST_F(NextKeyTest, WithinOnePassTheMouseComesBeforeTheKeys)
{
    struct Case {
        const char* What;
        std::string Bytes;
        std::vector<int> Codes;
    };
    const Case cases[] = {
        {"a key, then a move, in one read", "a" + Move(38, 13), {Key::MouseLeft, 'a'}},
        {"two keys, then a click", "ab" + Press(0) + Release(0), {Key::LeftButton, 'a', 'b'}},
        {"a drift in small steps behind a key adds up", "a" + Move(41, 13) + Move(42, 13), {Key::MouseRight, 'a'}},
        {"a typed a grave is text, not the left button", "\xc3\xa0" + Move(40, 15), {Key::MouseDown, Key::None}},
    };
    for (const Case& c : cases) {
        ResetScriptedInput();
        FeedInputBytes(Move(40, 13));
        FeedInputBytesAt(10, c.Bytes);
        for (int code : c.Codes)
            EXPECT_EQ(NextKey(), code) << c.What;
        EXPECT_EQ(ScriptedInputLeft(), 0u) << c.What;
    }
}

TEST_F(NextKeyTest, ReportsArrivingAfterAKeyWaitBehindIt)
{
    // The key waits behind a move of its own read; a flood of later reports does not
    // starve it for more than that one call.
    FeedInputBytes("k" + Move(42, 13));
    for (int at = 1; at <= 20; ++at)
        FeedInputBytesAt(at * 5, Move(42 + at * 3, 13));
    EXPECT_EQ(NextKey(), Key::MouseRight);
    EXPECT_EQ(NextKey(), 'k');
    // A report split across reads stays whole and keeps its place among the keys.
    ResetScriptedInput();
    FeedInputBytes(Move(40, 13) + "a\x1b[<35;3");
    FeedInputBytesAt(5, "5;13M"
                        "b");
    EXPECT_EQ(NextKey(), 'a');
    EXPECT_EQ(NextKey(), Key::MouseLeft);
    EXPECT_EQ(NextKey(), 'b');
}

TEST_F(NextKeyTest, ClickGivesItsCodeAfter200ms)
{
    FeedInputBytes(Press(0) + Release(0));
    int before = ScriptedClockMs();
    EXPECT_EQ(NextKey(), Key::LeftButton);
    EXPECT_EQ(ScriptedClockMs() - before, 200);
    FeedInputBytes(Press(2) + Release(2));
    EXPECT_EQ(NextKey(), Key::RightButton);
    FeedInputBytes("x");
    EXPECT_EQ(NextKey(), 'x');
}

TEST_F(NextKeyTest, HeldButtonRepeatsOnEveryCall)
{
    FeedInputBytes(Press(0));
    EXPECT_EQ(NextKey(), Key::LeftButton);
    EXPECT_EQ(NextKey(), Key::LeftButton);
    int before = ScriptedClockMs();
    EXPECT_EQ(NextKey(), Key::LeftButton);
    EXPECT_EQ(ScriptedClockMs() - before, 200);
    FeedInputBytes(Release(0) + "z");
    EXPECT_EQ(NextKey(), 'z');
}

TEST_F(NextKeyTest, PressesWithinTheWaitAreCountedOff)
{
    // A double click: the presses during the 200 ms give no second code.
    FeedInputBytes(Press(0) + Release(0));
    FeedInputBytesAt(100, Press(0) + Release(0));
    EXPECT_EQ(NextKey(), Key::LeftButton);
    FeedInputBytes("k");
    EXPECT_EQ(NextKey(), 'k');
}

TEST_F(NextKeyTest, BothButtonsGiveNoCodeButMovementStillCounts)
{
    // The two presses arrive one after the other: the left alone is seen first.
    FeedInputBytes(Press(0) + Press(2));
    EXPECT_EQ(NextKey(), Key::LeftButton);
    FeedInputBytes("q");
    EXPECT_EQ(NextKey(), 'q');           // both held: no button code
    FeedInputBytes(Report(32, 42, 13));  // moving with the buttons held
    EXPECT_EQ(NextKey(), Key::MouseRight);
    FeedInputBytes(Release(0, 42, 13) + "w");
    EXPECT_EQ(NextKey(), Key::RightButton);  // the right button alone is still down
}

TEST_F(NextKeyTest, MovementReplacesAClickInTheSamePass)
{
    // The press report itself comes from two rows further down.
    FeedInputBytes(Press(0, 40, 15) + Release(0, 40, 15) + "r");
    EXPECT_EQ(NextKey(), Key::MouseDown);
    EXPECT_EQ(NextKey(), 'r');
}

TEST_F(NextKeyTest, TheWheelAndTheMiddleButtonAreIgnored)
{
    FeedInputBytes(Report(64, 40, 13) + Report(65, 40, 13) + Press(1) + Release(1) + "m");
    EXPECT_EQ(NextKey(), 'm');
}

TEST_F(NextKeyTest, WithoutAMouseReportsAreDropped)
{
    SetScriptedMouse(false);
    KeyboardSetup();
    FeedInputBytes(Move(50, 20) + Press(0) + "a");
    EXPECT_EQ(NextKey(), 'a');
}

TEST_F(NextKeyTest, ExtendedKeysAndSwallowedOnes)
{
    FeedInputBytes("\x1b[3~\x1b\r\x1b[1;5Ax\x1b"
                   "d\x1b[24;5~");
    EXPECT_EQ(NextKey(), Key::Del);
    EXPECT_EQ(NextKey(), 'x');  // Alt+Enter and Ctrl+Up give nothing
    EXPECT_EQ(NextKey(), Key::AltD);
    EXPECT_EQ(NextKey(), 144);  // Ctrl+F12 overlaps Alt+Q
}

TEST_F(NextKeyTest, BiosReadGivesZeroThenTheScanCode)
{
    ResetScriptedInput();
    FeedInputBytes("\x1b[3~a");
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeyByte(), 0);
    EXPECT_EQ(ReadKeyByte(), 83);
    EXPECT_EQ(ReadKeyByte(), 'a');
}

TEST_F(NextKeyTest, LoneEscAfterTheDelay)
{
    FeedInputBytes("\x1b");
    EXPECT_EQ(NextKey(), Key::Esc);  // at the end of the script: Esc at once
    FeedInputBytes("\x1b");
    FeedInputBytesAt(ScriptedClockMs() + 10, "[A");
    EXPECT_EQ(NextKey(), Key::Up);  // within the delay: one key
    FeedInputBytes("\x1b");
    FeedInputBytesAt(ScriptedClockMs() + 100, "a");
    EXPECT_EQ(NextKey(), Key::Esc);
    EXPECT_EQ(NextKey(), 'a');
}

TEST_F(NextKeyTest, EscDelayFromTheEnvironment)
{
    setenv("ESCDELAY", "200", 1);
    ResetScriptedInput();
    EXPECT_EQ(EscDelayMs(), 200);
    FeedInputBytes("\x1b");
    FeedInputBytesAt(100, "a");
    EXPECT_EQ(NextKey(), 158);  // Alt+A
    setenv("ESCDELAY", "soon", 1);
    ResetScriptedInput();
    EXPECT_EQ(EscDelayMs(), 25);
    unsetenv("ESCDELAY");
}

TEST_F(NextKeyTest, HooksSeeEveryPassAndEveryCode)
{
    static int passes;
    passes = 0;
    WaitHook = [] { ++passes; };
    AfterKeyHook = [](KeyCode& key) { key = key == 'a' ? 'b' : key; };
    FeedInputBytesAt(50, Move(41, 13));
    FeedInputBytesAt(100, "a");
    EXPECT_EQ(NextKey(), 'b');
    EXPECT_GE(passes, 2);
    FeedInputBytes(Move(43, 13));  // two columns on from the last report
    EXPECT_EQ(NextKey(), Key::MouseRight);
    ResetKeyHooks();
    FeedInputBytes("a");
    EXPECT_EQ(NextKey(), 'a');
    EXPECT_FALSE(KeyClick);
}

TEST_F(NextKeyTest, RunningOutOfScriptFailsInsteadOfHanging) { EXPECT_THROW(NextKey(), ScriptedInputExhausted); }

TEST_F(NextKeyTest, PauseOrKeySteps)
{
    struct Case {
        int Ms;
        int Waited;
    };
    for (Case c : {Case{2000, 1900}, Case{199, 0}, Case{0, 0}, Case{-500, 0}, Case{250, 100}, Case{300, 200}}) {
        ResetScriptedInput();
        PauseOrKey(static_cast<int16_t>(c.Ms));
        EXPECT_EQ(ScriptedClockMs(), c.Waited) << c.Ms;
    }
}

TEST_F(NextKeyTest, KeyEndsThePauseAtTheEndOfItsStep)
{
    FeedInputBytesAt(550, "a");
    PauseOrKey(2000);
    EXPECT_EQ(ScriptedClockMs(), 600);
    EXPECT_EQ(ScriptedInputLeft(), 0u);  // the key was taken
}

TEST_F(NextKeyTest, MouseDoesNotEndThePause)
{
    FeedInputBytesAt(300, Move(50, 20) + Press(0) + Release(0));
    PauseOrKey(2000);
    EXPECT_EQ(ScriptedClockMs(), 1900);
}

TEST_F(NextKeyTest, LockStates)
{
    SetScriptedLockFlags(0x40 | 0x0F);
    EXPECT_TRUE(CapsLockOn());
    EXPECT_FALSE(NumLockOn());
    EXPECT_FALSE(ScrollLockOn());
    SetScriptedLockFlags(0x30);
    EXPECT_FALSE(CapsLockOn());
    EXPECT_TRUE(NumLockOn());
    EXPECT_TRUE(ScrollLockOn());
}

TEST_F(NextKeyTest, PollAndPlaceThePointer)
{
    SetPointerCell(10, 5);
    MouseButtons buttons = 9;
    int16_t col = 0, row = 0;
    PollMouse(buttons, col, row);  // takes in the reference report
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(col, 10);
    EXPECT_EQ(row, 5);
    SetPointerCell(0, 99);
    PollMouse(buttons, col, row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 25);
    FeedInputBytes(Press(2));
    PollMouse(buttons, col, row);
    EXPECT_EQ(buttons, 2);
    FeedInputBytes(Press(0));
    PollMouse(buttons, col, row);
    EXPECT_EQ(buttons, 3);
}

}  // namespace
