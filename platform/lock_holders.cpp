// Who holds a lock on a file: /proc/locks for a flock, the holders' /proc/<pid>/fdinfo for an
// open file description lock, whose entry in the lock table names no process.
#include "platform/lock_holders.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool SameDevice(const std::string& where, const struct stat& file, bool& inodeOnly)
{
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != file.st_ino) return false;
    if (major == major(file.st_dev) && minor == minor(file.st_dev)) return true;
    // Some file systems show another device number to stat than in the lock table.
    inodeOnly = true;
    return false;
}

}  // namespace

long FlockHolderOf(const struct stat& file)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    long inodeOnly = 0;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        words >> number >> kind;
        if (kind == "->") continue;  // a process waiting for a lock, not holding one
        words >> advisory >> mode >> pid >> where;
        if (kind != "FLOCK" || pid <= 0) continue;
        bool loose = false;
        if (SameDevice(where, file, loose)) return pid;
        if (loose) inodeOnly = pid;
    }
    return inodeOnly;
}

namespace {

// Whether one of the descriptors of /proc/<pid>/fdinfo shows a write lock of
// the open file description kind on the file.
bool HoldsWriteLock(const std::string& pid, const struct stat& file)
{
    std::string dirName = "/proc/" + pid + "/fdinfo";
    DIR* dir = opendir(dirName.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = found ? nullptr : readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream info(dirName + "/" + entry->d_name);
        std::string line;
        while (!found && std::getline(info, line)) {
            if (line.compare(0, 5, "lock:") != 0) continue;
            std::istringstream words(line.substr(5));
            std::string number, kind, advisory, mode, pidText, where;
            words >> number >> kind >> advisory >> mode >> pidText >> where;
            bool loose = false;
            found = kind == "OFDLCK" && mode == "WRITE" && (SameDevice(where, file, loose) || loose);
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

long DataHolderOf(const struct stat& file)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    long holder = 0;
    long self = static_cast<long>(getpid());
    while (dirent* entry = holder == 0 ? readdir(proc) : nullptr) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0 || pid == self) continue;
        if (HoldsWriteLock(entry->d_name, file)) holder = pid;
    }
    closedir(proc);
    return holder;
}
