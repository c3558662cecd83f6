// The keyboard and the mouse of the terminal, as the BIOS keyboard service and a mouse
// driver would offer them: a queue of decoded keys, a virtual pointer fed by the terminal's
// mouse reports, the lock states, the bell and the waits.
//
// The bytes come from a byte source (byte_source.h): the terminal, or in in-process tests
// the scripted input (scripted_input.h).
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Keyboard (BIOS-like) ----

// Takes in what has arrived (see ByteSource::Read), without waiting; true when a key is
// waiting and no mouse report that arrived with it or before it is still to be taken.
bool KeyWaiting();
// Waits for a key and returns its first byte: the character, or 0 for an extended key, whose
// scan code the next call returns. A character typed as text beyond ASCII gives its code
// page 437 byte (0 and then scan code 0 when there is none).
uint8_t ReadKeyByte();
// Waits for a key as ReadKeyByte does; when it is a character typed as text beyond ASCII,
// reads it: true, and ch its code page 437 byte, 0 when the code page has no such character
// or the bytes were not text. False, leaving the key, for any other key.
bool ReadTypedChar(uint8_t& ch);
// Returns at once when input is queued; otherwise draws the screen (the wait's drawing, see
// SetWaitDrawing) and blocks until input arrives. Uses no processor time while it waits.
void WaitForInput();
// Draws the screen, then waits ms milliseconds while still taking in what arrives.
void SleepMs(int ms);

// What a wait draws before it blocks, set at start-up (the presenter), and whether a notice
// shows instead of the screen because the window is too small for it (draw returns false
// then too). The notice is not an input: whatever arrives while it shows is dropped, except
// Ctrl+C, Esc and Q, which end the program (LeaveAtSizeNotice); a wait goes on only once the
// window has grown. Until set, nothing is drawn.
void SetWaitDrawing(bool (*draw)(), bool (*noticeShown)());

// ---- Mouse (a virtual pointer) ----

// True while mouse reports can arrive: the byte source has its mouse on (the terminal's
// mouse reporting, which it turns on where MouseWanted of terminal_traits.h says so, or the
// scripted source's, on by default).
bool MouseAvailable();
// The driver's reset: press counts cleared, pointer to the centre cell (41, 13).
void MouseReset();
// Takes in the mouse reports that arrived no later than the waiting key (all, when no key
// waits), up to and with the first that presses or releases a button; then gives the
// buttons (bit 0 left, bit 1 right) and the pointer cell.
void MouseRead(uint8_t& buttons, int16_t& col, int16_t& row);
// Puts the pointer into a cell (clamped to the screen).
void MouseSetCell(int16_t col, int16_t row);
// Takes in every mouse report that has arrived, then returns the presses of the button
// (0 left, 1 right) since the previous query and clears the count.
int MousePressCount(int button);
// Takes in every mouse report that has arrived (the driver runs all the time).
void MouseCatchUp();

// ---- Lock states, bell ----

// Bit 40h Caps Lock, 20h Num Lock, 10h Scroll Lock, as in the BIOS keyboard flag byte.
uint8_t LockFlags();
// The terminal bell.
void Bell();

// The lone-Esc delay in milliseconds: ESCDELAY from the environment, else 25.
int EscDelayMs();
// Input taken in but not yet consumed: bytes not yet decoded plus queued keys and reports.
size_t InputQueued();
