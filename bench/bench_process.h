// Commands run as processes of their own, for the benchmarks.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"

// Replaces this process, a forked child, with args, looked up on the PATH; exit 127 where
// that fails.
[[noreturn]] inline void ExecArgs(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Runs args with standard output to outPath and standard input and error on /dev/null, in the
// C.UTF-8 locale; with flush, the output is then synced to disk (by this process, counted).
// Wall time in milliseconds; a failed command ends the benchmark.
inline double TimeProcess(const std::vector<std::string>& args, const char* outPath, bool flush = false)
{
    double start = WallMs();
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        setenv("LC_ALL", "C.UTF-8", 1);
        ExecArgs(args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (flush) {
        int fd = open(outPath, O_WRONLY);
        if (fd < 0 || fsync(fd) != 0) std::exit(1);
        close(fd);
    }
    double took = WallMs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    return took;
}
