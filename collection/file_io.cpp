// Checked POSIX file calls shared by the manager and the sorter.
#include "collection/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/lock.h"

// Interrupted and partial transfers are continued here until the full count has moved, so callers
// get a complete result or the runtime error report. Small records are gathered by StartBlocks,
// then PutBytes, then a final FlushBlocks for the part-filled block, which reaches the file
// through WriteAt. A replacement goes in order: ReplacementTarget resolves a link,
// CarryOwnerAndMode prepares the new file, CommitReplacement puts it in place. CarryOwnerAndMode
// returns its failure instead of ending the program, so the caller can still remove its scratch
// file.
int OpenChecked(const std::string& path, int flags, const std::string& what, mode_t mode)
{
    int fd;
    do
        fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // errno is saved first, since building the message strings may change it.
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), path, "cannot " + what, err);
    }
    // DOS opens a file, never a directory; a directory opened read-only is refused here
    // (opening one for writing fails by itself).
    struct stat st;
    if ((flags & O_ACCMODE) == O_RDONLY && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        RuntimeError(5, path, "cannot " + what, EISDIR);
    }
    return fd;
}

void RefuseUnlessRegular(const struct stat& st, const std::string& name, const std::string& what)
{
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) RuntimeError(5, name, "cannot " + what, EISDIR);
    RuntimeError(100, name, "cannot " + what + ": not a regular file");
}

int OpenCollectionFile(const std::string& name, int flags, const std::string& what, struct stat* opened)
{
    int fd;
    do
        fd = open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd < 0) {
        int err = errno;
        // A FIFO without a reader or a socket refuses a writer: it is no collection either.
        if (err == ENXIO && stat(name.c_str(), &st) == 0) RefuseUnlessRegular(st, name, what);
        RuntimeError(RuntimeErrorFor(err), name, "cannot " + what, err);
    }
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        RuntimeError(RuntimeErrorFor(err), name, "cannot " + what, err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        RefuseUnlessRegular(st, name, what);
    }
    // On a regular file the flag changes nothing; it goes so that nothing later depends on it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (opened != nullptr) *opened = st;
    return fd;
}

void ReadAt(int fd, void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what)
{
    char* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // A short read resumes behind the bytes already there: if 400 of 417 bytes at offset 834
        // arrive, the next call asks for 17 at 1234.
        ssize_t n = pread(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            RuntimeError(100, name, "cannot " + what, err);
        }
        // End of file sets no errno, so the byte counts explain it: record 3 of a 1000-byte file
        // starts at 834 and finds 166 of 417.
        if (n == 0) {
            RuntimeError(100, name,
                         "cannot " + what + ": only " + std::to_string(done) + " of " + std::to_string(count) +
                             " bytes there");
        }
        done += static_cast<size_t>(n);
    }
}

rlim_t FileSizeLimit()
{
    rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

// Whether the write would end past the file-size limit. Such a write is refused before it
// starts: the system would carry it out up to the limit and leave half a record behind.
static bool BeyondSizeLimit(rlim_t limit, int fd, size_t count, off_t offset)
{
    if (limit == RLIM_INFINITY) return false;
    off_t at = offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    return static_cast<unsigned long long>(at) + count > static_cast<unsigned long long>(limit);
}

void WriteAt(int fd, const void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what)
{
    WriteAtBelow(FileSizeLimit(), fd, buffer, count, offset, name, what);
}

void WriteAtBelow(rlim_t limit, int fd, const void* buffer, size_t count, off_t offset, const std::string& name,
                  const std::string& what)
{
    if (count > 0 && BeyondSizeLimit(limit, fd, count, offset)) RuntimeError(101, name, "cannot " + what, EFBIG);
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? write(fd, bytes + done, count - done)
                               : pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            RuntimeError(101, name, "cannot " + what, err);
        }
        done += static_cast<size_t>(n);
    }
}

off_t FileLength(int fd, const std::string& name)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), name, "cannot get the file length", err);
    }
    return st.st_size;
}

void CloseChecked(int fd, const std::string& name, bool written)
{
    // After EINTR Linux has already released the descriptor, so closing again could hit a reused
    // number.
    if (close(fd) != 0 && errno != EINTR) {
        int err = errno;
        RuntimeError(written && err != EBADF ? 101 : 6, name, "cannot close", err);
    }
}

void StartBlocks(BlockWriter& writer, int fd, const std::string& name, size_t blockSize)
{
    writer.Fd = fd;
    writer.Name = name;
    // The buffer's size is the block size and must be above 0, or PutBytes would never advance.
    writer.Buffer.assign(blockSize, 0);
    writer.Used = 0;
    writer.Written = 0;
}

void PutBytes(BlockWriter& writer, const void* bytes, size_t count)
{
    const char* from = static_cast<const char*>(bytes);
    while (count > 0) {
        size_t room = writer.Buffer.size() - writer.Used;
        size_t n = count < room ? count : room;
        std::memcpy(writer.Buffer.data() + writer.Used, from, n);
        writer.Used += n;
        from += n;
        count -= n;
        // Flushing as soon as the block is full leaves room for the next round: with 7 of 10 bytes
        // used, 5 more go in as 3, a flush, then 2.
        if (writer.Used == writer.Buffer.size()) FlushBlocks(writer);
    }
}

char* NextBytes(BlockWriter& writer, size_t count)
{
    if (writer.Buffer.size() - writer.Used < count) FlushBlocks(writer);
    char* at = writer.Buffer.data() + writer.Used;
    writer.Used += count;
    return at;
}

void FlushBlocks(BlockWriter& writer)
{
    if (writer.Used == 0) return;
    // Offset -1 appends at the descriptor's own position, so nothing else may move it between
    // blocks.
    WriteAt(writer.Fd, writer.Buffer.data(), writer.Used, -1, writer.Name, "write");
    writer.Written += static_cast<long long>(writer.Used);
    writer.Used = 0;
}

namespace {

// Same device, inode, size and modification time (what a rename leaves as it was).
bool SameFileState(const struct stat& st, const ExpectedFile& expected)
{
    const struct stat& was = expected.Was;
    return expected.Present && st.st_dev == was.st_dev && st.st_ino == was.st_ino && st.st_size == was.st_size &&
           st.st_mtim.tv_sec == was.st_mtim.tv_sec && st.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

// Whether what stands at path now is the file expected (or, when none was, nothing).
bool AsExpected(const std::string& path, const ExpectedFile& expected)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return !expected.Present && errno == ENOENT;
    return SameFileState(st, expected);
}

// AsExpected for the file at the target's name before it is moved, its status-change time
// included (a rename changes it). It is opened, not looked up: an open of the file, here as
// when it was read, is a moment a test can hold.
bool TargetAsExpected(const std::string& target, const ExpectedFile& expected)
{
    int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now;
    const struct stat& was = expected.Was;
    bool same = fstat(fd, &now) == 0 && SameFileState(now, expected) && now.st_ctim.tv_sec == was.st_ctim.tv_sec &&
                now.st_ctim.tv_nsec == was.st_ctim.tv_nsec;
    close(fd);
    return same;
}

// The errors of renameat2 where the file system cannot swap two names or refuse one.
bool CannotSwap(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

[[noreturn]] void CannotReplace(int err, const std::string& newPath, const std::string& shownTarget,
                                const sigset_t& before)
{
    sigprocmask(SIG_SETMASK, &before, nullptr);
    RuntimeError(RuntimeErrorFor(err), shownTarget, "cannot replace it with " + newPath, err);
}

// ReplaceExpected's renames, with the signals held (before: the mask to put back).
Replacement SwapIn(const std::string& newPath, const std::string& target, const std::string& shownTarget,
                   const ExpectedFile& expected, const sigset_t& before)
{
    if (!expected.Present) {
        // None was there: one made meanwhile is never replaced.
        if (renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return Replacement::Placed;
        int err = errno;
        if (err == EEXIST) return Replacement::Changed;
        if (!CannotSwap(err)) CannotReplace(err, newPath, shownTarget, before);
        // A file system that cannot refuse: the check just before the rename.
        if (!AsExpected(target, expected)) return Replacement::Changed;
    } else {
        if (!TargetAsExpected(target, expected)) return Replacement::Changed;
        if (renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            // The new file is in place and the old one under the new file's name, where nobody
            // else works on it: what it is now is what it stays.
            if (AsExpected(newPath, expected)) {
                unlink(newPath.c_str());
                return Replacement::Placed;
            }
            // Changed: back to its name (over the new file, where they cannot swap back).
            if (renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0 ||
                rename(newPath.c_str(), target.c_str()) == 0)
                return Replacement::Changed;
            return Replacement::ChangedKept;
        }
        int err = errno;
        if (err == ENOENT) return Replacement::Changed;  // removed since the check
        if (!CannotSwap(err)) CannotReplace(err, newPath, shownTarget, before);
        // A file system that cannot swap two names: the check above is the last one.
    }
    if (rename(newPath.c_str(), target.c_str()) != 0) CannotReplace(errno, newPath, shownTarget, before);
    return Replacement::Placed;
}

// Syncs and closes the new file, its lock taken as the collection's before it is renamed.
void FlushNewFile(int fd, const std::string& name, const std::string& target)
{
    if (fsync(fd) != 0) {
        int err = errno;
        RuntimeError(101, name, "cannot flush to disk", err);
    }
    CarryCollectionLock(fd, target);
    CloseChecked(fd, name, true);
}

// After the rename: the lock is the new file's, and the rename itself reaches the disk with
// the directory.
void FinishReplacement(const std::string& target)
{
    CollectionLockCarried();
    int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

Replacement ReplaceExpected(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                            const std::string& shownTarget, const ExpectedFile& expected)
{
    FlushNewFile(fd, name, target);
    // No signal between the swap and the second look, so that no handler removes what is
    // then under the new file's name, which may be the other program's file.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    Replacement replacement = SwapIn(newPath, target, shownTarget, expected, before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (replacement == Replacement::Placed) FinishReplacement(target);
    return replacement;
}

void RefuseReplacement(Replacement replacement, const std::string& newPath, const std::string& shownTarget)
{
    // Not swapped back: both files stay, the other program's under the new file's name.
    if (replacement == Replacement::ChangedKept)
        RuntimeError(100, shownTarget, "another program changed it meanwhile; its file is now " + newPath);
    unlink(newPath.c_str());
    RuntimeError(100, shownTarget, "cannot replace it: another program changed it meanwhile");
}

void CommitReplacement(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                       const std::string& shownTarget, const ExpectedFile* expected)
{
    if (expected != nullptr) {
        Replacement replacement = ReplaceExpected(fd, name, newPath, target, shownTarget, *expected);
        if (replacement != Replacement::Placed) RefuseReplacement(replacement, newPath, shownTarget);
        return;
    }
    FlushNewFile(fd, name, target);
    if (rename(newPath.c_str(), target.c_str()) != 0) {
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), shownTarget, "cannot replace it with " + newPath, err);
    }
    FinishReplacement(target);
}

OwnershipFault CarryOwnerAndMode(int fd, const struct stat& from)
{
    struct stat made;
    if (fstat(fd, &made) != 0) return OwnershipFault::ReadBack;
    // Matching ids skip fchown, which an ordinary user may not be permitted to call.
    if ((made.st_uid != from.st_uid || made.st_gid != from.st_gid) && fchown(fd, from.st_uid, from.st_gid) != 0)
        return OwnershipFault::Owner;
    if ((made.st_mode & 07777) != (from.st_mode & 07777) && fchmod(fd, from.st_mode & 07777) != 0)
        return OwnershipFault::Mode;
    return OwnershipFault::None;
}
