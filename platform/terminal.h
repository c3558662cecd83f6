// Taking over the terminal and putting it back.
#pragma once

// Alternate screen, raw input, mouse reporting, handlers for the ending signals.
// False when standard input or output is not a terminal.
bool TerminalStart();
// Puts the terminal back exactly as it was; safe to call more than once and from a
// signal handler.
void TerminalRestore();
// Before the sorter runs: leaves raw mode and mouse reporting, keeps the alternate screen.
void TerminalHandOver();
// After the sorter: raw mode and mouse reporting again, without repainting.
void TerminalTakeBack();
// True between TerminalStart and TerminalRestore.
bool TerminalActive();
// Readable when the terminal was resized (or an ending signal arrived) while the program
// waits for input: input waits poll it beside standard input and then call PresentScreen,
// which redraws after a resize.
int TerminalWakeFd();
// True while mouse reports are switched on at the terminal.
bool TerminalMouseOn();
