// Starts fielddemo on a pseudo-terminal for the input benchmarks.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

// Runs fielddemo as a child on its own pseudo-terminal so that a benchmark can type into it and
// read back what it draws. StartDemo forks the child and collects output until the title shows,
// ReadSome appends whatever arrives to Output, and StopDemo sends the quit keys, reaps the child
// and closes the master. A caller that waits should go on calling ReadSome, because a child whose
// terminal buffer is full blocks in its write.
struct DemoProcess {
    pid_t Pid = -1;
    int Master = -1;
    std::string Output;
};

inline double SecondsNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Reads what the program wrote, waiting at most timeoutMs for the first bytes.
inline bool ReadSome(DemoProcess& demo, int timeoutMs)
{
    pollfd p{demo.Master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = read(demo.Master, buf, sizeof buf);
    if (n <= 0) return false;
    demo.Output.append(buf, static_cast<size_t>(n));
    return true;
}

// Starts a program on an 80 x 25 pseudo-terminal, with these variables set in its
// environment besides TERM, and waits until title shows.
inline DemoProcess StartOnPty(const std::string& program, const char* arg, const char* title,
                              std::initializer_list<std::pair<const char*, const char*>> environment = {})
{
    DemoProcess demo;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    demo.Pid = forkpty(&demo.Master, nullptr, nullptr, &ws);
    if (demo.Pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (demo.Pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        for (const auto& [name, value] : environment)
            setenv(name, value, 1);
        execl(program.c_str(), program.c_str(), arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    double deadline = SecondsNow() + 20;
    while (demo.Output.find(title) == std::string::npos) {
        if (SecondsNow() > deadline) {
            std::fprintf(stderr, "%s %s did not start\n", program.c_str(), arg ? arg : "");
            std::exit(1);
        }
        ReadSome(demo, 100);
    }
    return demo;
}

// Starts fielddemo with the scene and waits until its title shows.
inline DemoProcess StartDemo(const char* scene, const char* title)
{
    return StartOnPty(std::string(ALBRY_BIN_DIR) + "/fielddemo", scene, title);
}

inline void StopDemo(DemoProcess& demo, const std::string& quitKeys)
{
    if (write(demo.Master, quitKeys.data(), quitKeys.size()) < 0) {}
    double deadline = SecondsNow() + 10;
    int status = 0;
    while (waitpid(demo.Pid, &status, WNOHANG) == 0) {
        if (SecondsNow() > deadline) {
            kill(demo.Pid, SIGKILL);
            waitpid(demo.Pid, &status, 0);
            break;
        }
        // Draining goes on here so that a child still writing its last output can finish and exit.
        ReadSome(demo, 50);
    }
    close(demo.Master);
}
