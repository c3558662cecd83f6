// The collection lock: flock on the lock file beside the data file's real file, and an
// open-file-description write lock on the data file itself.
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/lock_holders.h"
#include "platform/text_encoding.h"

namespace {

constexpr int LockTries = 5;     // a name replaced between its open and its lock is opened again
constexpr int HeldFdFloor = 10;  // above the descriptors handed to the sorter

struct CollectionLock {
    std::string DataName;  // the data file as matched in the current directory
    int FileFd = -1;       // the lock file
    int DataFd = -1;       // the data file, write-locked
    int CarriedFd = -1;    // a replacement, write-locked before its rename
};
CollectionLock TheLock;

bool SameObject(int fd, const struct stat& want)
{
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino;
}

// Whether the name leads to the file open on fd.
bool NameLeadsTo(const std::string& name, int fd)
{
    struct stat named;
    return stat(name.c_str(), &named) == 0 && SameObject(fd, named);
}

// Moves fd above the handed descriptors, so that handing both over never overwrites one.
int HeldFd(int fd)
{
    if (fd >= HeldFdFloor) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, HeldFdFloor);
    if (moved < 0) return fd;
    close(fd);
    return moved;
}

struct flock WholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Takes a write lock on the whole file: 1 taken, 0 held by another, -1 no locks here.
int WriteLock(int fd)
{
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 1;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
}

// Whether another holds a write lock on the file (read locks are readers', never an albry's).
bool WriteLockedByAnother(int fd)
{
    struct flock lock = WholeFile(F_RDLCK);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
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

// The lock file's mode: read and write for each class that may write the collection (the
// mode a new file would get when there is none yet), and always for its owner.
mode_t LockFileMode(const std::string& dataName, struct stat& data, bool& dataThere)
{
    dataThere = stat(dataName.c_str(), &data) == 0 && S_ISREG(data.st_mode);
    mode_t mode = 0;
    if (dataThere) {
        mode = data.st_mode;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return 0600 | (mode & S_IWGRP ? 0060 : 0) | (mode & S_IWOTH ? 0006 : 0);
}

// Beside the data file's real file (a symbolic link followed to its target).
std::string LockFilePath(const std::string& dataName)
{
    return DirectoryOf(ReplacementTarget(dataName)) + "/" + LockFileName;
}

// Opens the lock file, creating it with its mode (and, where this user may, the collection's
// owner and group); -1 where it cannot be opened for writing or is no regular file. st is
// what the descriptor opened.
int OpenLockFile(const std::string& dataName, struct stat& st)
{
    std::string path = LockFilePath(dataName);
    struct stat data;
    bool dataThere = false;
    mode_t mode = LockFileMode(dataName, data, dataThere);
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 2; ++tries) {
        fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) break;
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            // Only root may give the file away; the group at least, where this user is in it.
            if (dataThere && fchown(fd, data.st_uid, data.st_gid) != 0) {
                if (fchown(fd, static_cast<uid_t>(-1), data.st_gid) != 0) {}
            }
            if (fchmod(fd, mode) != 0) {}
        } else if (errno != EEXIST) {
            break;
        }
    }
    // A lock file of this program's making is a regular file of one name; another name of
    // some file (the collection's, say) is never taken for it, nor its mode changed.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        close(fd);
        fd = -1;
    }
    // The collection's mode may have changed since: one's own lock file follows it.
    if (fd >= 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {}
    return fd < 0 ? -1 : HeldFd(fd);
}

// Takes the lock file's lock, or stops when another albry holds it.
void LockTheLockFile(const std::string& shownName, bool adoptHanded)
{
    for (int attempt = 0; attempt < LockTries; ++attempt) {
        struct stat st;
        int fd = OpenLockFile(TheLock.DataName, st);
        if (fd < 0) return;  // none can be had here: the data file's lock is all there is
        // The albry that started this program handed its descriptor over: flock on the shared
        // open file succeeds for it and for no other.
        if (adoptHanded && SameObject(HandedLockFd, st) && flock(HandedLockFd, LOCK_EX | LOCK_NB) == 0) {
            close(fd);
            fcntl(HandedLockFd, F_SETFD, FD_CLOEXEC);
            TheLock.FileFd = HandedLockFd;
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A lock file removed or replaced between the open and the lock guards nothing.
            if (!NameLeadsTo(LockFilePath(TheLock.DataName), fd)) {
                close(fd);
                continue;
            }
            TheLock.FileFd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // No locks on this file system (ENOLCK, EOPNOTSUPP): nothing to guard with.
            close(fd);
            return;
        }
        long holder = FlockHolderOf(st);
        close(fd);
        if (holder > 0 || attempt == LockTries - 1) RefuseInUse(shownName, holder);
        // The holder went away between the try and the look: try again.
    }
}

// Opens the data file to lock it: for writing where this user may, else for reading (to see
// whether another has it). -1 when it is missing or no regular file. st is what the
// descriptor opened.
int OpenDataFile(const std::string& name, bool& writable, struct stat& st)
{
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    writable = true;
    int fd = open(name.c_str(), O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = open(name.c_str(), O_RDONLY | flags);
    }
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd < 0 ? -1 : HeldFd(fd);
}

// Takes the data file's lock, or stops when another albry holds it. With stopWhenHeld false
// a file held by another is left unlocked (a replacement by the sorter, taken back).
void LockTheDataFile(const std::string& shownName, bool adoptHanded, bool stopWhenHeld)
{
    for (int attempt = 0; attempt < LockTries; ++attempt) {
        bool writable = false;
        struct stat st;
        int fd = OpenDataFile(TheLock.DataName, writable, st);
        if (fd < 0) return;  // created later, or refused by the program's own check
        if (SameObject(TheLock.DataFd, st)) {
            close(fd);
            return;  // the one already held
        }
        if (adoptHanded && SameObject(HandedLockFd + 1, st) && WriteLock(HandedLockFd + 1) == 1) {
            close(fd);
            fcntl(HandedLockFd + 1, F_SETFD, FD_CLOEXEC);
            TheLock.DataFd = HandedLockFd + 1;
            return;
        }
        int taken = writable ? WriteLock(fd) : -1;
        if (taken == 1 && !NameLeadsTo(TheLock.DataName, fd)) {
            // Replaced between the open and the lock: the file now at the name is the one.
            close(fd);
            continue;
        }
        if (taken == 1) {
            if (TheLock.DataFd >= 0) close(TheLock.DataFd);
            TheLock.DataFd = fd;
            return;
        }
        // Held by another: an albry on another name of the file holds a write lock; read
        // locks are readers' and do not count. A reader's own albry only looks.
        bool held = WriteLockedByAnother(fd);
        close(fd);
        if (held && stopWhenHeld) {
            // A user who may not look at the holder's descriptors still sees who holds the
            // lock file beside it (this program could not open it).
            long holder = DataHolderOf(st);
            struct stat lockFile;
            if (holder == 0 && stat(LockFilePath(TheLock.DataName).c_str(), &lockFile) == 0)
                holder = FlockHolderOf(lockFile);
            RefuseInUse(shownName, holder);
        }
        // Left unlocked; a lock on a file no longer at the name guards nothing.
        if (TheLock.DataFd >= 0) close(TheLock.DataFd);
        TheLock.DataFd = -1;
        return;
    }
}

}  // namespace

void LockCollectionOrExit(const std::string& dataName, const std::string& shownName, bool adoptHanded)
{
    TheLock.DataName = dataName;
    LockTheLockFile(shownName, adoptHanded);
    LockTheDataFile(shownName, adoptHanded, true);
}

int CollectionLockFd() { return TheLock.FileFd; }

int CollectionFileLockFd() { return TheLock.DataFd; }

void CarryCollectionLock(int fd, const std::string& target)
{
    struct stat st;
    if (TheLock.DataFd < 0 || stat(target.c_str(), &st) != 0 || !SameObject(TheLock.DataFd, st)) return;
    int carried = fcntl(fd, F_DUPFD_CLOEXEC, HeldFdFloor);
    if (carried < 0) return;
    if (WriteLock(carried) != 1) {
        close(carried);
        return;
    }
    if (TheLock.CarriedFd >= 0) close(TheLock.CarriedFd);
    TheLock.CarriedFd = carried;
}

void CollectionLockCarried()
{
    // Nothing carried (the old file's lock could not be had, a reader held it): the new file
    // is nobody's yet.
    if (TheLock.CarriedFd < 0) {
        RelockCollectionFile();
        return;
    }
    if (TheLock.DataFd >= 0) close(TheLock.DataFd);
    TheLock.DataFd = TheLock.CarriedFd;
    TheLock.CarriedFd = -1;
}

void RelockCollectionFile()
{
    if (TheLock.DataName.empty()) return;
    LockTheDataFile(TheLock.DataName, false, false);
}
