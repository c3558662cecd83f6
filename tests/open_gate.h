// Holding a program at an exact moment: each open of a file waits until the test lets it
// through (fanotify permission events, which take root). The test process itself must not
// open the file while the gate is up: it would wait for itself.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

struct OpenGate {
    int Fd = -1;
    OpenGate() = default;
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;
    // Closed: any open still held is let through.
    ~OpenGate() { Close(); }
    void Close()
    {
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }
};

// Puts the gate on the opens of the file at path; false where fanotify cannot (not root, or
// no such support here).
inline bool WatchOpens(OpenGate& gate, const std::string& path)
{
    gate.Fd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    return gate.Fd >= 0 && fanotify_mark(gate.Fd, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) == 0;
}

// Waits up to timeoutMs for an open; true with it in event, held until LetThrough.
inline bool NextOpen(OpenGate& gate, int timeoutMs, fanotify_event_metadata& event)
{
    pollfd p{gate.Fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    return read(gate.Fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

inline bool LetThrough(OpenGate& gate, const fanotify_event_metadata& event)
{
    fanotify_response allow{event.fd, FAN_ALLOW};
    bool answered = write(gate.Fd, &allow, sizeof allow) == static_cast<ssize_t>(sizeof allow);
    close(event.fd);
    return answered;
}

// Whether the open came from a process working in dir (the program under test, not another
// one that happens to open the file).
inline bool OpenedFrom(const fanotify_event_metadata& event, const std::string& dir)
{
    std::error_code noProcess;
    return std::filesystem::read_symlink("/proc/" + std::to_string(event.pid) + "/cwd", noProcess) ==
           std::filesystem::canonical(dir);
}
