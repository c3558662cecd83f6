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

// Puts the new file over the file expected (ReplaceExpected). The ending signals wait until
// NewPath no longer names what is not this program's to remove.
Replacement PlaceNewFile(int fd, const std::string& shown, const ExpectedFile& expected)
{
    // A second descriptor keeps the lock until the rename is done, so that the file is never
    // unlocked under its temporary name.
    int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    sigset_t before = HoldSignals();
    Replacement replacement = ReplaceExpected(fd, shown, NewPath, NewTarget, shown, expected);
    if (replacement == Replacement::Placed) SetErrorCleanup(nullptr);
    if (replacement != Replacement::Changed) NewPath[0] = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (held >= 0) close(held);
    return replacement;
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
    if (expected != nullptr) {
        std::string newPath = NewPath;
        Replacement replacement = PlaceNewFile(fd, shown, *expected);
        if (replacement != Replacement::Placed) RefuseReplacement(replacement, newPath, shown);
        return;
    }
    int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // as in PlaceNewFile
    CommitReplacement(fd, shown, NewPath, NewTarget, shown);
    NewPath[0] = 0;
    SetErrorCleanup(nullptr);
    if (held >= 0) close(held);
}

void DiscardNewFile()
{
    RemoveNewFile();
    SetErrorCleanup(nullptr);
}

bool CommitNewFileOver(int fd, const std::string& shown, const struct stat& loaded)
{
    ExpectedFile expected;
    expected.Present = true;
    expected.Was = loaded;
    return PlaceNewFile(fd, shown, expected) == Replacement::Placed;
}
