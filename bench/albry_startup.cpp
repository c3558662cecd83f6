// Start-up: from starting albry on an 80 x 25 pseudo-terminal to its first complete frame
// (the command bar has arrived and the output rests), against
// a minimal ncurses program that draws a full screen, measured alternately in the same run.
// Also the resident memory of albry once the frame is drawn. No printer is named, so albry's
// LPT1 is the print spooler, which it must not load or ask at start.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/input_pty.h"

namespace {

const int Runs = 21;

struct Start {
    double FrameMs = 0;
    long RssKb = 0;
};

long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Starts program in dir and returns the time until marker has arrived and the output has then
// rested for 30 ms (the time of the last byte before the rest).
Start TimeStart(const std::string& program, const std::string& dir, const std::string& marker)
{
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    DemoProcess p;
    double started = WallMs();
    p.Pid = forkpty(&p.Master, nullptr, nullptr, &ws);
    if (p.Pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (p.Pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("ALBRY_PRINTER");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Start s;
    double last = started;
    double deadline = started + 20000;
    bool seen = false;
    while (WallMs() < deadline) {
        if (ReadSome(p, seen ? 30 : 100)) {
            last = WallMs();
            seen = seen || p.Output.find(marker) != std::string::npos;
        } else if (seen) {
            break;
        }
    }
    if (!seen) {
        std::fprintf(stderr, "%s drew no first frame\n", program.c_str());
        std::exit(1);
    }
    s.FrameMs = last - started;
    s.RssKb = ResidentKb(p.Pid);
    kill(p.Pid, SIGTERM);
    StopDemo(p, "");
    return s;
}

}  // namespace

int main()
{
    char dirTemplate[] = "/tmp/albry-bench-startup-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) return 1;
    std::string dir = dirTemplate;
    std::string albry = std::string(ALBRY_BIN_DIR) + "/albry";
    std::string peer = std::string(ALBRY_BIN_DIR) + "/ncurses_full_screen";
    // The first start makes the data file; every measured start then opens it.
    TimeStart(albry, dir, "Do which?");

    std::vector<double> albryMs, peerMs, albryRss, peerRss;
    for (int run = 0; run < Runs; ++run) {
        Start a = TimeStart(albry, dir, "Do which?");
        Start n = TimeStart(peer, dir, "frame done");
        albryMs.push_back(a.FrameMs);
        albryRss.push_back(static_cast<double>(a.RssKb));
        peerMs.push_back(n.FrameMs);
        peerRss.push_back(static_cast<double>(n.RssKb));
    }
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) std::fprintf(stderr, "%s not removed\n", dir.c_str());

    double a = Median(albryMs), n = Median(peerMs);
    std::printf("RESULT\tStart-up: albry to its first complete frame\t%.2f\tms\twithin 1.1 x ncurses drawing a full "
                "screen\t%.2f\n",
                a, a / n);
    std::printf("RESULT\tncurses program drawing a full screen (peer)\t%.2f\tms\t-\t-\n", n);
    std::printf("RESULT\tStart-up: albry resident memory after the first frame\t%.2f\tMB\tunder 4 MB\t-\n",
                Median(albryRss) / 1024.0);
    std::printf("RESULT\tncurses program resident memory (peer)\t%.2f\tMB\t-\t-\n", Median(peerRss) / 1024.0);
    return 0;
}
