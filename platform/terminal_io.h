// Between the terminal layer and the presenter.
#pragma once
#include <cstddef>

#include "platform/terminal_traits.h"

// The capabilities of the active terminal (read by TerminalStart).
extern TerminalTraits ActiveTraits;

// Writes every byte to standard output (retrying after signals and short writes).
void TerminalWriteAll(const char* data, size_t size);
// True once after each resize, and after the terminal was taken back from a stop (every
// cell to be drawn again); empties the wake-up pipe.
bool TerminalTakeResize();
// True while the terminal is not the program's to draw on: the sorter has it (between
// TerminalHandOver and TerminalTakeBack), or the program is stopped (SIGTSTP).
bool TerminalHandedOverNow();
// After a stop, while the program runs in the background: takes the terminal back once the
// program is in the foreground again (a shell's fg of a running job sends no SIGCONT);
// true when it did, and the next frame then draws every cell.
bool TerminalRegainForeground();
// How often a program in the background looks whether it is in the foreground again.
inline constexpr int BackgroundLookMs = 100;
// True where no signal tells of a resize: standard output's terminal is not the program's
// controlling terminal (started by su -c or setsid). The wait then looks at the size every
// SizeLookMs; TerminalLookForResize is true, as after a resize signal, once the size has
// changed since it last looked.
bool TerminalResizeUnsignalled();
bool TerminalLookForResize();
inline constexpr int SizeLookMs = 200;
// The terminal's size now; false when it cannot be read.
bool TerminalSize(int& cols, int& rows);
