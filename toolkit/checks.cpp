// File and printer checks: whether a directory entry exists, the printer's state, its reset.
#include "toolkit/checks.h"

#include <sys/stat.h>

#include "platform/files.h"
#include "platform/printer.h"

uint8_t PrinterNumber = 0;

bool FileFound(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    // Any entry counts: files, directories and links (also a link that leads nowhere),
    // hidden or read-only.
    struct stat info;
    if (lstat(name.c_str(), &info) == 0) return true;
    size_t slash = name.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty()) return false;
    return !MatchingEntry(directory, base).empty();
}

uint8_t PrinterStateFor(uint8_t status)
{
    if ((status & 0xB8) == 0x90) return 0;  // ready
    if (status & 0x20) return 1;            // out of paper
    if (!(status & 0x10)) return 2;         // off line
    if (!(status & 0x80)) return 3;         // busy
    return 4;                               // error (bit 3 set)
}

uint8_t PrinterState()
{
    // Only the first printer exists; any other answers as a missing one.
    if (PrinterNumber != 0) return PrinterStateFor(0x00);
    return PrinterStateFor(PrinterStatusByte());
}

bool PrinterReady() { return PrinterState() == 0; }

void PrinterReset() { PrinterPulseReset(); }

void ChecksSetup() { PrinterNumber = 0; }
