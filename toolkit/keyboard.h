// Keyboard and mouse as one stream of one-byte key codes.
#pragma once
#include <cstdint>

using KeyCode = uint8_t;

extern bool MousePresent;
extern int16_t MouseColumnSlack;
extern void (*WaitHook)();
extern void (*AfterKeyHook)(KeyCode& key);
extern bool KeyClick;

// NextKey gives 0, no key, for a character typed as text beyond ASCII, so that a typed letter
// never acts as a mouse or extended-key code. KeyTyped tells such a key from every other, and
// TypedChar holds its code page 437 byte, 0 when the code page lacks the character (or the
// bytes were not text). Text fields take it; everything else sees no key.
extern bool KeyTyped;
extern uint8_t TypedChar;

// Button states of PollMouse: 0 none, 1 left, 2 right, 3 both.
using MouseButtons = uint8_t;

KeyCode NextKey();
void PauseOrKey(int16_t ms);
bool ProbeMouse();
void PollMouse(MouseButtons& buttons, int16_t& col, int16_t& row);
void SetPointerCell(int16_t col, int16_t row);
bool CapsLockOn();
bool NumLockOn();
bool ScrollLockOn();
void ResetKeyHooks();
// The module's start-up: MousePresent, MouseColumnSlack, hooks.
void KeyboardSetup();
