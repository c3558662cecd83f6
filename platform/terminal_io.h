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
// The terminal's size now; false when it cannot be read.
bool TerminalSize(int& cols, int& rows);
