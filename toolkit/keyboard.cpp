// Keyboard and mouse as one stream of one-byte key codes.
#include "toolkit/keyboard.h"

#include "platform/byte_source.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/terminal.h"
#include "toolkit/keys.h"

namespace {

// Merges key bytes and mouse actions into one stream of codes, handed out by NextKey. Mouse motion
// is read as distance: NextKey parks the pointer at a fixed cell, and a poll that finds it far
// enough away becomes a direction code. A typed character comes back as Key::None, with KeyTyped
// and TypedChar holding it until the next call. The hooks start as functions that do nothing, so
// NextKey calls them without a null test. KeyboardSetup connects the byte source, the drawing
// during waits and the mouse.
void NoWait() {}
void NoAfterKey(KeyCode&) {}

constexpr int16_t ParkCol = 40;
constexpr int16_t ParkRow = 13;

// The key click: never switched on in this program; a click on a terminal would be the bell
// on every key, so it stays silent.
void Click() {}

// What a wait draws: the screen, or the notice of a window too small for it.
bool DrawScreen()
{
    PresentScreen();
    return !PresentNoticeShown();
}

}  // namespace

bool MousePresent = false;
int16_t MouseColumnSlack = 0;
void (*WaitHook)() = NoWait;
void (*AfterKeyHook)(KeyCode& key) = NoAfterKey;
bool KeyClick = false;
bool KeyTyped = false;
uint8_t TypedChar = 0;

bool ProbeMouse()
{
    if (!MouseAvailable()) return false;
    MouseReset();
    return true;
}

// Yields 0 to 3; NextKey takes 3, both buttons at once, as no click.
void PollMouse(MouseButtons& buttons, int16_t& col, int16_t& row)
{
    uint8_t bits = 0;
    MouseRead(bits, col, row);
    bits &= 3;
    buttons = bits == 0 ? 0 : bits == 3 ? 3 : bits == 1 ? 1 : 2;
}

void SetPointerCell(int16_t col, int16_t row) { MouseSetCell(col, row); }

KeyCode NextKey()
{
    bool event = false;
    KeyCode code = 0;
    // Parked once per call, not per poll, so small moves add up until they pass the limit.
    if (MousePresent) SetPointerCell(ParkCol, ParkRow);
    for (;;) {
        WaitHook();
        if (MousePresent) {
            MouseButtons buttons = 0;
            int16_t col = 0, row = 0;
            PollMouse(buttons, col, row);
            if (buttons == 1 || buttons == 2) {
                code = buttons == 1 ? Key::LeftButton : Key::RightButton;
                event = true;
                SleepMs(200);
                // Reads off presses counted during the pause, so one click is not reported again.
                while (MousePressCount(buttons == 1 ? 0 : 1) > 0) {}
            }
            // Row 15 is a move down, row 14 is not. Rows are tested before columns, and a move
            // replaces a button code from the same poll.
            if (row - ParkRow > 1) {
                code = Key::MouseDown;
                event = true;
            } else if (ParkRow - row > 1) {
                code = Key::MouseUp;
                event = true;
            } else if (col - ParkCol > MouseColumnSlack) {
                code = Key::MouseRight;
                event = true;
            } else if (ParkCol - col > MouseColumnSlack) {
                code = Key::MouseLeft;
                event = true;
            }
        } else {
            MouseCatchUp();  // reports without a mouse are dropped
        }
        if (KeyWaiting() || event) break;
        WaitForInput();
    }
    KeyTyped = false;
    TypedChar = 0;
    // After a mouse event, waiting key bytes stay unread for the next call.
    if (!event) {
        for (;;) {
            if (ReadTypedChar(TypedChar)) {
                if (KeyClick) Click();
                KeyTyped = true;
                code = Key::None;
                break;
            }
            uint8_t byte = ReadKeyByte();
            if (KeyClick) Click();
            if (byte != 0) {
                code = byte;
                break;
            }
            // A zero byte announces a scan byte; one that ScanToKeyCode refuses is dropped and
            // reading goes on.
            if (ScanToKeyCode(ReadKeyByte(), code)) break;
        }
    }
    // Gets mouse codes too, and may change what the caller receives.
    AfterKeyHook(code);
    return code;
}

// Counting starts at 1: 500 sleeps four times 100 ms, and less than 200 returns at once. A key
// that ends the pause is consumed.
void PauseOrKey(int16_t ms)
{
    int n = ms / 100;
    int i = 1;
    while (i < n) {
        SleepMs(100);
        ++i;
        MouseCatchUp();
        if (KeyWaiting()) {
            NextKey();
            return;
        }
    }
}

bool CapsLockOn() { return (LockFlags() & 0x40) != 0; }
bool NumLockOn() { return (LockFlags() & 0x20) != 0; }
bool ScrollLockOn() { return (LockFlags() & 0x10) != 0; }

void ResetKeyHooks()
{
    WaitHook = NoWait;
    AfterKeyHook = NoAfterKey;
    KeyClick = false;
}

void KeyboardSetup()
{
    if (TerminalActive()) UseByteSource(TerminalBytes);
    SetWaitDrawing(DrawScreen, PresentNoticeShown);
    MousePresent = ProbeMouse();
    // Set after the probe, on which it depends; with a mouse, a sideways move counts from two
    // columns on.
    MouseColumnSlack = MousePresent ? 1 : 0;
    ResetKeyHooks();
}
