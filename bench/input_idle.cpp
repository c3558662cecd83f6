// The processor time of an input wait while nothing happens: fielddemo waits in NextKey on
// a pseudo-terminal for 5 s; its time on the processor is read from /proc before and after.
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/input_pty.h"

namespace {

// Nanoseconds the process has run: /proc/<pid>/schedstat, else utime + stime of
// /proc/<pid>/stat (in clock ticks, a coarser figure).
double CpuMs(pid_t pid)
{
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns) return ns / 1e6;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::string rest = line.substr(close + 2);
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(rest.c_str(), "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main()
{
    DemoProcess demo = StartDemo("wait", "FIELDDEMO WAITING");
    // Let the start-up finish, then measure 5 quiet seconds.
    double settle = SecondsNow() + 0.3;
    while (SecondsNow() < settle)
        ReadSome(demo, 50);
    double before = CpuMs(demo.Pid);
    double start = SecondsNow();
    while (SecondsNow() - start < 5.0)
        ReadSome(demo, 100);
    double after = CpuMs(demo.Pid);
    double seconds = SecondsNow() - start;
    StopDemo(demo, "q");
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "cannot read the processor time of the waiting program\n");
        return 1;
    }
    std::printf("fielddemo waited %.2f s in NextKey and ran %.3f ms on the processor\n", seconds, after - before);
    std::printf("RESULT\tinput wait: processor time over 5 s idle\t%.3f\tms\tunder 5 ms\t-\n", after - before);
    return 0;
}
