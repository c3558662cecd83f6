// rankit's screen: plain console output with cursor positioning, the same bytes on a
// terminal and elsewhere. Lines end with CR LF.
#include <time.h>

#include <cstdio>

#include "rankit/rankit.h"

void ClearScreen() { std::fputs("\x1b[H\x1b[2J", stdout); }

void GotoXY(int col, int row) { std::printf("\x1b[%d;%dH", row, col); }

void WriteText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void WriteNumber(int64_t number) { std::printf("%lld", static_cast<long long>(number)); }

void EndLine() { std::fputs("\r\n", stdout); }

void ClearToLineEnd() { std::fputs("\x1b[K", stdout); }

void FlushConsole() { std::fflush(stdout); }

bool ProgressDue(SortRun& run)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (run.LastProgress >= 0 && ms - run.LastProgress < 50) return false;
    run.LastProgress = ms;
    return true;
}
