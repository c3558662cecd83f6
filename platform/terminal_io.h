// Between the terminal layer and the presenter.
#pragma once
#include <cstddef>

#include "platform/terminal_traits.h"

// The capabilities of the active terminal (read by TerminalStart).
extern TerminalTraits ActiveTraits;

// Writes every byte to standard output (retrying after signals and short writes).
void TerminalWriteAll(const char* data, size_t size);
// True once after each resize; empties the wake-up pipe.
bool TerminalTakeResize();
// True while the sorter has the terminal (between TerminalHandOver and TerminalTakeBack).
bool TerminalHandedOverNow();
// The terminal's size now; false when it cannot be read.
bool TerminalSize(int& cols, int& rows);

// The presenter no longer knows where the terminal's cursor is, nor its colour, cursor
// shape or visibility (someone else wrote to the terminal); the cells stay as they are.
void PresenterForgetModes();
