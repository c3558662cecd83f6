// Free memory from /proc and the resource limits.
#include "platform/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// The number of kB after key in a /proc file, or -1. Reads into a fixed buffer, so that
// asking allocates nothing and does not change the figure it measures.
int64_t ProcField(const char* path, const char* key)
{
    char text[8192];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t used = 0;
    for (;;) {
        ssize_t n = read(fd, text + used, sizeof text - 1 - used);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    close(fd);
    text[used] = 0;
    size_t keyLength = std::strlen(key);
    for (char* line = text; line != nullptr && *line != 0;) {
        if (std::strncmp(line, key, keyLength) == 0) return std::strtoll(line + keyLength, nullptr, 10);
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return -1;
}

// The room left under a limit, or -1 when there is none.
int64_t RoomUnder(int resource, const char* key)
{
    rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    int64_t usedKb = ProcField("/proc/self/status", key);
    if (usedKb < 0) return -1;
    int64_t room = static_cast<int64_t>(limit.rlim_cur) - usedKb * 1024;
    return room < 0 ? 0 : room;
}

}  // namespace

int32_t FreeMemory()
{
    int64_t best = INT32_MAX;
    int64_t availableKb = ProcField("/proc/meminfo", "MemAvailable:");
    if (availableKb >= 0 && availableKb * 1024 < best) best = availableKb * 1024;
    int64_t data = RoomUnder(RLIMIT_DATA, "VmData:");
    if (data >= 0 && data < best) best = data;
    int64_t space = RoomUnder(RLIMIT_AS, "VmSize:");
    if (space >= 0 && space < best) best = space;
    return static_cast<int32_t>(best);
}
