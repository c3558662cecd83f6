// The collection lock: flock on the directory of the data file's real file.
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace {

int LockFd = -1;

bool SameObject(int fd, const struct stat& want)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino;
}

// The process holding a flock on the directory, from /proc/locks; 0 when none is listed.
long HolderOf(const struct stat& dir)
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
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != dir.st_ino) continue;
        if (major == major(dir.st_dev) && minor == minor(dir.st_dev)) return pid;
        // Some file systems show another device number to stat than in the lock table.
        inodeOnly = pid;
    }
    return inodeOnly;
}

[[noreturn]] void RefuseInUse(const std::string& shownName, long holder)
{
    std::string line = std::string(ProgramName) + ": " + VisibleText(shownName) + " is in use by another albry";
    if (holder > 0) line += " (process " + std::to_string(holder) + ")";
    line += ".\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::exit(1);
}

}  // namespace

void LockCollectionOrExit(const std::string& directory, const std::string& shownName, bool adoptHanded)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened cannot be locked either; the program works as before.
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    // The albry that started this program holds the lock on the same directory and handed
    // its descriptor over: flock on the shared open file succeeds for it and for no other.
    if (adoptHanded && SameObject(HandedLockFd, st) && flock(HandedLockFd, LOCK_EX | LOCK_NB) == 0) {
        close(fd);
        fcntl(HandedLockFd, F_SETFD, FD_CLOEXEC);
        LockFd = HandedLockFd;
        return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            LockFd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // No locks on this file system (ENOLCK, EOPNOTSUPP): nothing to guard with.
            close(fd);
            return;
        }
        long holder = HolderOf(st);
        if (holder > 0 || attempt == 2) {
            close(fd);
            RefuseInUse(shownName, holder);
        }
        // The holder went away between the try and the look: try again.
    }
    close(fd);
}

int CollectionLockFd() { return LockFd; }
