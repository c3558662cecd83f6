// Running albry export / albry import as a user would: a process in a directory, its
// standard output and error caught, the exit code, and the files the directory holds.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/lock.h"
#include "tests/albry_fixture.h"

namespace albry_test {

struct Outcome {
    int Code = -1;  // exit code, or 256 + signal
    std::string Out, Err;
};

// Starts albry with args in dir; stdin is /dev/null unless inFd >= 0. inChild runs in the
// child before the program starts (limits, signals). Output goes to the two pipes.
inline pid_t SpawnAlbry(const std::string& dir, const std::vector<std::string>& args, int outPipe[2], int errPipe[2],
                        const std::function<void()>& inChild = {}, int inFd = -1)
{
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return -1;
    pid_t pid = fork();
    if (pid != 0) {
        close(outPipe[1]);
        close(errPipe[1]);
        return pid;
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = inFd >= 0 ? inFd : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (inChild) inChild();
    std::vector<char*> argv;
    std::string path = BinPath("albry");
    argv.push_back(const_cast<char*>("albry"));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

// Reads both pipes to their end and waits for the child.
inline Outcome Collect(pid_t pid, int outFd, int errFd)
{
    Outcome o;
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? o.Out : o.Err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    o.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    return o;
}

inline Outcome RunAlbry(const std::string& dir, const std::vector<std::string>& args,
                        const std::function<void()>& inChild = {})
{
    int out[2], err[2];
    pid_t pid = SpawnAlbry(dir, args, out, err, inChild);
    return Collect(pid, out[0], err[0]);
}

// The names in dir, sorted, but for the collection's lock file, which stays once made.
inline std::vector<std::string> DirEntries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name != LockFileName) names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether text holds piece.
inline bool Holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace albry_test
