// Runs a program on a pseudo-terminal and reads the emulated screen through libvterm.
// Columns and rows are 1-based, column before row. Colours are VGA indexes 0..15
// (-1 for the terminal's default colour).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>
#include <vector>

struct LaunchOptions {
    std::string Program;            // path of the executable
    std::vector<std::string> Args;  // arguments after the program name
    std::string Directory;          // working directory of the child
    std::vector<std::string> Env;   // "NAME=value" added to (or replacing in) the environment
    int Cols = 80;
    int Rows = 25;
    std::string Term = "xterm-256color";
    std::function<void()> InChild;  // runs in the child before exec (limits, signals)
};

struct Terminal;  // one program on one pseudo-terminal

Terminal* StartProgram(const LaunchOptions& options);
// Kills the program if it still runs and frees everything.
void StopProgram(Terminal* term);

void SendKeys(Terminal* term, const std::string& bytes);
// Reads what the program has written so far (never blocks).
void Pump(Terminal* term);
// Waits (bounded) until the predicate holds, pumping output. False on timeout.
bool WaitUntil(Terminal* term, const std::function<bool()>& done, int timeoutMs = 15000);
// Waits (bounded) until the predicate holds while the program is at rest: asleep waiting for
// a key or a timer, with everything it wrote read. A frame larger than the pseudo-terminal's
// buffer arrives in pieces; this wait does not end on a screen drawn in part. The predicate
// must not hold on the screen from before the keys it waits on.
bool WaitUntilDrawn(Terminal* term, const std::function<bool()>& done, int timeoutMs = 15000);
// Waits until text appears on the row (row 0: anywhere on the screen).
bool WaitForText(Terminal* term, const std::string& text, int row = 0, int timeoutMs = 15000);
// Waits (bounded) until the program's main process has slept in one call that waits for
// input, without once waking, for quietMs: it has read what was sent before, and a sequence it
// had begun (a lone Esc) has been settled if its Esc delay is shorter than quietMs.
// False on timeout.
bool WaitInputTaken(Terminal* term, int quietMs = 60, int timeoutMs = 15000);
// Sends a lone Esc, which the program takes as the Esc key once nothing follows within its Esc
// delay (ESCDELAY, given to it as escDelayMs): first waits until it has taken the keys before,
// then until it has read the Esc and settled it, so that the next key sent cannot join it (as
// Alt+key). False on timeout.
bool SendLoneEsc(Terminal* term, int escDelayMs = 25);
// The bytes a process has read so far (rchar of /proc/PID/io), -1 when /proc does not tell.
long long BytesReadBy(pid_t pid);
long long BytesRead(Terminal* term);
// Waits until no output has arrived for quietMs while the program sleeps (bounded by maxMs).
void Settle(Terminal* term, int quietMs = 150, int maxMs = 5000);

std::string RowText(Terminal* term, int row);         // UTF-8, 80 cells, erased cells as blanks
std::string ScreenText(Terminal* term);               // all rows joined with '\n'
uint32_t CellChar(Terminal* term, int col, int row);  // code point, 32 for an erased cell
// VGA index 0..15, -1 for the default colour, -2 for an RGB colour outside the VGA palette,
// 100 + n for colour n (16..255) of the 256-colour palette.
int CellFg(Terminal* term, int col, int row);
int CellBg(Terminal* term, int col, int row);
bool CellReverse(Terminal* term, int col, int row);
bool CellBold(Terminal* term, int col, int row);
bool CellUnderline(Terminal* term, int col, int row);
void CursorPosition(Terminal* term, int& col, int& row);
bool CursorVisible(Terminal* term);
bool AltScreenOn(Terminal* term);
int CursorShape(Terminal* term);  // libvterm's VTERM_PROP_CURSORSHAPE value (1 block, 2 underline)
bool MouseReportingOn(Terminal* term);

// Every byte the program has written since the start (or since ClearOutputLog).
const std::string& OutputLog(Terminal* term);
void ClearOutputLog(Terminal* term);

void ResizeTerminal(Terminal* term, int cols, int rows);
void SendSignal(Terminal* term, int signal);
// Sends the signal to the terminal's foreground process group (a job started by a shell).
void SignalForeground(Terminal* term, int signal);

// Waits for the program to end. ExitCode: the exit status, or -1 while running / killed.
bool WaitExit(Terminal* term, int timeoutMs = 15000);
// Waits for the program to end without reading what it writes: a terminal that stalls.
bool WaitExitUnread(Terminal* term, int timeoutMs);
int ExitCode(Terminal* term);
int TermSignal(Terminal* term);  // the signal that ended it, or 0

// The line discipline's modes of the pseudo-terminal (as the program left them).
bool PtyModes(Terminal* term, termios& modes);
// The window size the pseudo-terminal reports.
bool PtySize(Terminal* term, int& cols, int& rows);

// A fresh empty directory under the test temporary area, removed by the caller if wanted.
std::string MakeTempDir(const std::string& tag);
// Paths of the built programs: in the build's bin directory, or in the one given since.
std::string BinPath(const std::string& program);
// From now on the programs are run from dir (copies of the build's, say).
void UseProgramsFrom(const std::string& dir);
