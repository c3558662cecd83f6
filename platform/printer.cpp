// LPT1 on Linux: the file or device named by ALBRY_PRINTER, else the parallel port
// /dev/lp0, else the CUPS spooler's default destination (off line when there is none).
#include "platform/printer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/printer_spooler.h"
#include "platform/text_encoding.h"

PrinterKind PrinterChannelKind = PrinterKind::None;
bool PrinterTimedOut = false;
int PrinterWriteTimeoutMs = 10000;

namespace {

constexpr uint8_t ReadyStatus = 0x90;
constexpr uint8_t OffLineStatus = 0x00;

int PrinterFd = -1;
std::string PrinterPath;   // the ALBRY_PRINTER name, kept to open it again
int PrinterOpenError = 0;  // errno of its last open, 0 when it opened

long NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void SleepMs(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

bool IsParallelDevice(int fd)
{
    struct stat info;
    int raw;
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && ioctl(fd, LPGETSTATUS, &raw) == 0;
}

// Opens the ALBRY_PRINTER name for appending (a plain file is created with mode 0644).
// Writes never block: a device or pipe that takes nothing is waited for with a time-out.
void OpenNamedPrinter()
{
    PrinterFd = open(PrinterPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    PrinterOpenError = PrinterFd < 0 ? errno : 0;
    PrinterChannelKind = PrinterFd >= 0 && IsParallelDevice(PrinterFd) ? PrinterKind::Parallel : PrinterKind::File;
}

// A named printer that could not be opened at start is tried again when it is used.
bool ChannelOpen()
{
    if (PrinterFd < 0 && !PrinterPath.empty()) OpenNamedPrinter();
    return PrinterFd >= 0;
}

// Writes all bytes, waiting at most PrinterWriteTimeoutMs for a device that takes nothing.
// A reader that went away fails the write instead of ending the program with SIGPIPE.
bool WriteAll(const std::string& bytes)
{
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipeSet, &oldMask);
    sigpending(&pending);
    bool pipeWasPending = sigismember(&pending, SIGPIPE) == 1;

    bool ok = true;
    bool brokenPipe = false;
    size_t done = 0;
    long deadline = NowMs() + PrinterWriteTimeoutMs;
    while (done < bytes.size()) {
        ssize_t n = write(PrinterFd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            brokenPipe = errno == EPIPE;
            ok = false;
            break;
        }
        long left = deadline - NowMs();
        if (left <= 0) {
            PrinterTimedOut = true;
            ok = false;
            break;
        }
        // The lp driver reports itself writable at once; wait a little anyway so that a
        // busy printer is not asked thousands of times a second.
        long started = NowMs();
        pollfd p{PrinterFd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
        long waited = NowMs() - started;
        if (waited < 10) SleepMs(10 - waited);
    }

    if (brokenPipe && !pipeWasPending) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    if (ok) PrinterTimedOut = false;
    return ok;
}

}  // namespace

void PrinterOpen()
{
    if (PrinterFd >= 0) close(PrinterFd);
    PrinterFd = -1;
    PrinterPath.clear();
    PrinterOpenError = 0;
    PrinterTimedOut = false;
    PrinterChannelKind = PrinterKind::None;

    const char* named = std::getenv("ALBRY_PRINTER");
    if (named && *named) {
        PrinterPath = named;
        OpenNamedPrinter();
        return;
    }
    struct stat info;
    if (stat("/dev/lp0", &info) == 0) {
        PrinterFd = open("/dev/lp0", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (PrinterFd >= 0) {
            PrinterChannelKind = PrinterKind::Parallel;
            return;
        }
    }
    // The spooler is asked only when printing needs it: start-up contacts no scheduler.
    PrinterChannelKind = PrinterKind::Spooler;
}

std::string PrinterOpenProblem()
{
    if (PrinterPath.empty() || PrinterOpenError == 0) return "";
    return "ALBRY_PRINTER names " + VisibleText(PrinterPath) + ", which cannot be opened (" +
           std::strerror(PrinterOpenError) + ")";
}

uint8_t StatusByteFromLp(int raw, bool timedOut)
{
    // The lp driver gives the port's status register: busy already inverted (set means
    // not busy), acknowledge and error active low. The BIOS inverts those two and keeps
    // the upper five bits; bit 0 tells of a write that timed out.
    uint8_t status = static_cast<uint8_t>((raw ^ 0x48) & 0xF8);
    return timedOut ? static_cast<uint8_t>(status | 0x01) : status;
}

uint8_t PrinterStatusByte()
{
    switch (PrinterChannelKind) {
    case PrinterKind::Parallel: {
        int raw = 0;
        if (PrinterFd < 0 || ioctl(PrinterFd, LPGETSTATUS, &raw) != 0) return OffLineStatus;
        return StatusByteFromLp(raw, PrinterTimedOut);
    }
    case PrinterKind::File:
        return ChannelOpen() ? ReadyStatus : OffLineStatus;
    case PrinterKind::Spooler:
        return SpoolerStatusByte();
    case PrinterKind::None:
        break;
    }
    return OffLineStatus;
}

void PrinterPulseReset()
{
    if (PrinterChannelKind == PrinterKind::Parallel && PrinterFd >= 0) ioctl(PrinterFd, LPRESET);
}

bool PrinterBeginJob()
{
    switch (PrinterChannelKind) {
    case PrinterKind::Parallel:
    case PrinterKind::File:
        return ChannelOpen();
    case PrinterKind::Spooler:
        return SpoolerBeginJob();
    case PrinterKind::None:
        break;
    }
    return false;
}

bool PrinterWriteLine(const std::string& line)
{
    std::string bytes = line + "\r\n";
    switch (PrinterChannelKind) {
    case PrinterKind::Parallel:
    case PrinterKind::File:
        return ChannelOpen() && WriteAll(bytes);
    case PrinterKind::Spooler:
        return SpoolerWrite(bytes);
    case PrinterKind::None:
        break;
    }
    return false;
}

bool PrinterEndJob()
{
    switch (PrinterChannelKind) {
    case PrinterKind::Parallel:
    case PrinterKind::File:
        return PrinterFd >= 0;
    case PrinterKind::Spooler:
        return SpoolerEndJob();
    case PrinterKind::None:
        break;
    }
    return false;
}
