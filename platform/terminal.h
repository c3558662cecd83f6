// Taking over the terminal and putting it back.
#pragma once

// Alternate screen, raw input, mouse reporting, handlers for the ending signals and for
// stopping (SIGTSTP, SIGTTIN and SIGTTOU put the terminal back; SIGCONT in the foreground
// takes it again and has the whole screen drawn anew, in the background it is left alone
// until fg). The taking over goes out with the first frame, in its write. False when
// standard input or output is not a terminal. A terminal that
// cannot position the cursor is refused before anything is sent to it: one line on standard
// error, exit code 1.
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
// Readable when the terminal was resized or taken back after a stop while the program
// waits for input: input waits poll it beside standard input and then call PresentScreen,
// which then draws every cell.
int TerminalWakeFd();
// True while mouse reports are switched on at the terminal.
bool TerminalMouseOn();

// The screen's part when the terminal changes hands, set at start-up by the presenter, which
// lies above this layer. Draw: put what is pending on the terminal (before the sorter gets
// it). Forget: someone else wrote to the terminal, so the next frame assumes nothing about
// its cursor and modes, and with cells also nothing about what it shows.
using ScreenDrawProc = void (*)();
using ScreenForgetProc = void (*)(bool cells);
void SetScreenHooks(ScreenDrawProc draw, ScreenForgetProc forget);
