// The keyboard and the mouse of the terminal, as the BIOS keyboard service and a mouse
// driver would offer them: a queue of decoded keys, a virtual pointer fed by the terminal's
// mouse reports, the lock states, the bell and the waits.
//
// Input comes from standard input while the terminal is active (TerminalActive()), else
// from the scripted source below, which in-process tests fill with FeedInputBytes.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

// ---- Keyboard (BIOS-like) ----

// Reads what the terminal has sent, without waiting; true when a key is at the head of the
// input queue.
bool KeyWaiting();
// Waits for a key and returns its first byte: the character, or 0 for an extended key, whose
// scan code the next call returns. Mouse reports met on the way go to the pointer.
uint8_t ReadKeyByte();
// Returns at once when input is queued; otherwise draws the screen (PresentScreen) and
// blocks until input arrives. Uses no processor time while it waits.
void WaitForInput();
// Draws the screen, then waits ms milliseconds while still taking in what the terminal sends.
void SleepMs(int ms);

// ---- Mouse (a virtual pointer) ----

// True while mouse reports can arrive: the terminal has mouse reporting on (it turns it on
// where MouseWanted of terminal_traits.h says so), or, without a terminal, the scripted
// source has its mouse on (the default).
bool MouseAvailable();
// The driver's reset: press counts cleared, pointer to the centre cell (41, 13).
void MouseReset();
// Takes in the next queued mouse report, when one is at the head of the queue, then gives
// the buttons (bit 0 left, bit 1 right) and the pointer cell.
void MouseRead(uint8_t& buttons, int16_t& col, int16_t& row);
// Puts the pointer into a cell (clamped to the screen).
void MouseSetCell(int16_t col, int16_t row);
// Takes in every queued mouse report up to the next key, then returns the presses of the
// button (0 left, 1 right) since the previous query and clears the count.
int MousePressCount(int button);
// Takes in every queued mouse report up to the next key (the driver runs all the time).
void MouseCatchUp();

// ---- Lock states, bell ----

// Bit 40h Caps Lock, 20h Num Lock, 10h Scroll Lock, as in the BIOS keyboard flag byte.
uint8_t LockFlags();
// The terminal bell.
void Bell();

// ---- Scripted input for in-process tests ----

// Thrown when a wait finds the script used up while no terminal is active: the test fails
// with this message instead of hanging.
struct ScriptedInputExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Clears the scripted source and every queue: no bytes, no pending sequence, pointer parked,
// buttons up, counts cleared, clock and bell count at 0, mouse on, Esc delay 25 ms.
void ResetScriptedInput();
// Bytes as a terminal would send them, arriving now.
void FeedInputBytes(const std::string& bytes);
// Bytes that arrive when the scripted clock reaches atMs (milliseconds since the reset).
void FeedInputBytesAt(int atMs, const std::string& bytes);
// Whether the scripted source reports a mouse (MouseAvailable).
void SetScriptedMouse(bool on);
// The scripted clock: waits and sleeps advance it instantly instead of taking real time.
int ScriptedClockMs();
// The lock states (LockFlags) while no terminal is active; 0 after the reset.
void SetScriptedLockFlags(uint8_t flags);
uint8_t ScriptedLockFlags();
// How many times the bell sounded since the reset.
int ScriptedBellCount();
// Input fed but not yet consumed: bytes not yet decoded plus queued keys and mouse reports.
size_t ScriptedInputLeft();

// The lone-Esc delay in milliseconds: ESCDELAY from the environment, else 25.
int EscDelayMs();
