// The new file of a replacement, beside the file it replaces.
#include "collection/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "collection/file_io.h"
#include "platform/files.h"
#include "platform/lock.h"

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CreateTries = 10;

char NewPath[4096];     // the new file until it is renamed; empty otherwise
std::string NewTarget;  // the file it replaces

void RemoveNewFile()
{
    if (NewPath[0] != 0) unlink(NewPath);
    NewPath[0] = 0;
}

void OnSignal(int signal)
{
    if (NewPath[0] != 0) unlink(NewPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The ending signals held back while NewPath is made, so that a handler never sees it half
// made or naming a file that was never created. Returns the mask to put back.
sigset_t HoldSignals()
{
    sigset_t set, before;
    sigemptyset(&set);
    for (int s : EndingSignals)
        sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &before);
    return before;
}

// Locks the new file. False when a removal of leftovers took it between its creation and
// the lock (that one holds it, or the name is gone): another file must be made. A file
// system without locks leaves it unlocked, and removes no leftovers either.
bool HoldNewFile(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && stat(NewPath, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The new file takes the old file's owner, group and mode, or the mode a new file would
// get. Where the old file's cannot be carried over, the program stops (the new file is
// removed, the old one left as it is) rather than give the file to this user or open it
// to others.
void CarryOwnership(int fd, const std::string& shown)
{
    struct stat old;
    if (stat(NewTarget.c_str(), &old) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);  // where it cannot, the file stays this user's only
        return;
    }
    OwnershipFault fault = CarryOwnerAndMode(fd, old);
    int err = errno;
    if (fault == OwnershipFault::ReadBack)
        RuntimeError(RuntimeErrorFor(err), shown, "cannot read back the new file", err);
    if (fault == OwnershipFault::Owner) RuntimeError(5, shown, "cannot give the new file its owner and group", err);
    if (fault == OwnershipFault::Mode) RuntimeError(5, shown, "cannot give the new file its permissions", err);
}

// Whether the file at the target's name is still the one loaded, its status change time
// included. (It is opened, not looked up: an open of the file, here as at its load, is a
// moment a test can hold.)
bool TargetAsLoaded(const struct stat& loaded)
{
    int fd = open(NewTarget.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now;
    bool same = fstat(fd, &now) == 0 && SameFileState(now, loaded) && now.st_ctim.tv_sec == loaded.st_ctim.tv_sec &&
                now.st_ctim.tv_nsec == loaded.st_ctim.tv_nsec;
    close(fd);
    return same;
}

void SyncDirectoryOf(const std::string& path)
{
    int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

int CreateNewFile(const std::string& name, const std::string& shown, const char* prefix)
{
    NewTarget = ReplacementTarget(name);
    std::string pattern = DirectoryOf(NewTarget) + "/" + prefix + "XXXXXX";
    if (pattern.size() >= sizeof NewPath) RuntimeError(3, shown, "cannot create the new file");
    SetErrorCleanup(RemoveNewFile);
    for (int s : EndingSignals)
        std::signal(s, OnSignal);
    int fd = -1;
    for (int tries = 1; fd < 0; ++tries) {
        sigset_t before = HoldSignals();
        std::memcpy(NewPath, pattern.c_str(), pattern.size() + 1);
        fd = mkostemp(NewPath, O_CLOEXEC);
        int err = errno;
        if (fd < 0) NewPath[0] = 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd < 0) RuntimeError(RuntimeErrorFor(err), NewTarget, "cannot create its new file beside it", err);
        // A file taken away is left to the one that took it.
        if (!HoldNewFile(fd) && tries < CreateTries) {
            NewPath[0] = 0;
            close(fd);
            fd = -1;
        }
    }
    CarryOwnership(fd, shown);
    return fd;
}

void CommitNewFile(int fd, const std::string& shown, const ExpectedFile* expected)
{
    // A second descriptor keeps the lock until the rename is done, so that the file is never
    // unlocked under its temporary name.
    int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    CommitReplacement(fd, shown, NewPath, NewTarget, shown, expected);
    NewPath[0] = 0;
    SetErrorCleanup(nullptr);
    if (held >= 0) close(held);
}

void DiscardNewFile()
{
    RemoveNewFile();
    SetErrorCleanup(nullptr);
}

bool SameFileState(const struct stat& now, const struct stat& then)
{
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

bool CommitNewFileOver(int fd, const std::string& shown, const struct stat& loaded)
{
    // As in CommitNewFile, the lock stays until the new file has its place.
    int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fsync(fd) != 0) {
        int err = errno;
        RuntimeError(101, shown, "cannot flush to disk", err);
    }
    // The collection's lock goes to the new file before it takes its place.
    CarryCollectionLock(fd, NewTarget);
    CloseChecked(fd, shown, true);
    bool placed = false;
    // No ending signal between the exchange and the second look: its handler removes what
    // is then under the new file's name, which may be the other program's file.
    sigset_t before = HoldSignals();
    if (TargetAsLoaded(loaded)) {
        // The two files change places in one step; the old one, now under the new file's
        // name, is looked at once more, for a change made since the check.
        if (renameat2(AT_FDCWD, NewPath, AT_FDCWD, NewTarget.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat old;
            placed = stat(NewPath, &old) == 0 && SameFileState(old, loaded);
            // Changed: back to its name (over the new file, where they cannot change places).
            if (!placed && renameat2(AT_FDCWD, NewPath, AT_FDCWD, NewTarget.c_str(), RENAME_EXCHANGE) != 0 &&
                rename(NewPath, NewTarget.c_str()) != 0)
                NewPath[0] = 0;  // then left where it is
            if (placed) unlink(NewPath);
        } else {
            int err = errno;
            // A file system that cannot exchange two names: the check above is the last one.
            if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP && err != ENOENT) {
                sigprocmask(SIG_SETMASK, &before, nullptr);
                RuntimeError(RuntimeErrorFor(err), shown, "cannot replace it with " + std::string(NewPath), err);
            }
            if (err != ENOENT && rename(NewPath, NewTarget.c_str()) != 0) {
                err = errno;
                sigprocmask(SIG_SETMASK, &before, nullptr);
                RuntimeError(RuntimeErrorFor(err), shown, "cannot replace it with " + std::string(NewPath), err);
            }
            placed = err != ENOENT;
        }
    }
    if (placed) {
        NewPath[0] = 0;
        SetErrorCleanup(nullptr);
        CollectionLockCarried();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (placed) SyncDirectoryOf(NewTarget);
    if (held >= 0) close(held);
    return placed;
}
