// LPT1: the ALBRY_PRINTER file or device, else /dev/lp0, else the CUPS spooler, else none.
#pragma once
#include <cstdint>
#include <string>

enum class PrinterKind { None, File, Parallel, Spooler };
extern PrinterKind PrinterChannelKind;

// Chooses and opens LPT1 for the whole run.
void PrinterOpen();
// Why the ALBRY_PRINTER file or device counts as off line: its name and the system's reason
// of the last open that failed; "" while it opens or another printer is used.
std::string PrinterOpenProblem();
// The BIOS printer status byte for the channel (see toolkit/checks.h for its meaning).
uint8_t PrinterStatusByte();
// The lp driver's LPGETSTATUS value turned into the BIOS status byte.
uint8_t StatusByteFromLp(int raw, bool timedOut);
// The reset pulse (LPRESET on a parallel device; nothing otherwise).
void PrinterPulseReset();
// One Print command is one job: Begin, a line at a time (CR LF added, handed over at once), End.
// Each returns false when the printer cannot be written.
bool PrinterBeginJob();
bool PrinterWriteLine(const std::string& line);
bool PrinterEndJob();

// Set when a write gave up because the printer took nothing for PrinterWriteTimeoutMs;
// cleared by the next write that succeeds. Shows as bit 0 of a parallel port's status.
extern bool PrinterTimedOut;
extern int PrinterWriteTimeoutMs;  // 10 000 ms
