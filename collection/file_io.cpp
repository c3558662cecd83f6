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

int OpenChecked(const std::string& path, int flags, const std::string& what, mode_t mode)
{
    int fd;
    do
        fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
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

int OpenCollectionFile(const std::string& name, int flags, const std::string& what)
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
    return fd;
}

void ReadAt(int fd, void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what)
{
    char* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            RuntimeError(100, name, "cannot " + what, err);
        }
        if (n == 0) {
            RuntimeError(100, name,
                         "cannot " + what + ": only " + std::to_string(done) + " of " + std::to_string(count) +
                             " bytes there");
        }
        done += static_cast<size_t>(n);
    }
}

// Whether the write would end past the file-size limit. Such a write is refused before it
// starts: the system would carry it out up to the limit and leave half a record behind.
static bool BeyondSizeLimit(int fd, size_t count, off_t offset)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    off_t at = offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    return static_cast<unsigned long long>(at) + count > static_cast<unsigned long long>(limit.rlim_cur);
}

void WriteAt(int fd, const void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what)
{
    if (count > 0 && BeyondSizeLimit(fd, count, offset)) RuntimeError(101, name, "cannot " + what, EFBIG);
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
    if (close(fd) != 0 && errno != EINTR) {
        int err = errno;
        RuntimeError(written && err != EBADF ? 101 : 6, name, "cannot close", err);
    }
}

void StartBlocks(BlockWriter& writer, int fd, const std::string& name, size_t blockSize)
{
    writer.Fd = fd;
    writer.Name = name;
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
    WriteAt(writer.Fd, writer.Buffer.data(), writer.Used, -1, writer.Name, "write");
    writer.Written += static_cast<long long>(writer.Used);
    writer.Used = 0;
}

std::string ReplacementTarget(const std::string& name)
{
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr) return name;
    std::string target = real;
    std::free(real);
    return target;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

bool SameFileState(const struct stat& st, const ExpectedFile& expected)
{
    const struct stat& was = expected.Was;
    return expected.Present && st.st_dev == was.st_dev && st.st_ino == was.st_ino && st.st_size == was.st_size &&
           st.st_mtim.tv_sec == was.st_mtim.tv_sec && st.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

[[noreturn]] void RefuseChanged(const std::string& newPath, const std::string& shownTarget)
{
    unlink(newPath.c_str());
    RuntimeError(100, shownTarget, "cannot replace it: another program changed it meanwhile");
}

// Whether what stands at path now is the file expected (or, when none was, nothing).
bool AsExpected(const std::string& path, const ExpectedFile& expected)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return !expected.Present && errno == ENOENT;
    return SameFileState(st, expected);
}

// Puts newPath in place of target when the target is still what was expected. The ending
// signals wait meanwhile, so that no handler removes the file that is to stay.
void ReplaceExpected(const std::string& newPath, const std::string& target, const std::string& shownTarget,
                     const ExpectedFile& expected)
{
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int err = 0;
    if (!expected.Present) {
        // None was there: one made meanwhile is never replaced.
        if (renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            sigprocmask(SIG_SETMASK, &before, nullptr);
            return;
        }
        err = errno;
        if (err == EEXIST) RefuseChanged(newPath, shownTarget);
    } else if (renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The new file is in place and the old one at the new file's name, where nobody else
        // works on it: what it is now is what it stays.
        if (!AsExpected(newPath, expected)) {
            if (renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
                RefuseChanged(newPath, shownTarget);
            // Not swapped back: both files stay, the other program's at the new file's name.
            RuntimeError(100, shownTarget, "another program changed it meanwhile; its file is now " + newPath);
        }
        unlink(newPath.c_str());
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    } else {
        err = errno;
    }
    // A file system that cannot swap or refuse (EINVAL): the check just before the rename.
    if (err != EINVAL && err != ENOSYS) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        RuntimeError(RuntimeErrorFor(err), shownTarget, "cannot replace it with " + newPath, err);
    }
    if (!AsExpected(target, expected)) RefuseChanged(newPath, shownTarget);
    if (rename(newPath.c_str(), target.c_str()) != 0) {
        err = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        RuntimeError(RuntimeErrorFor(err), shownTarget, "cannot replace it with " + newPath, err);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void CommitReplacement(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                       const std::string& shownTarget, const ExpectedFile* expected)
{
    if (fsync(fd) != 0) {
        int err = errno;
        RuntimeError(101, name, "cannot flush to disk", err);
    }
    CarryCollectionLock(fd, target);
    CloseChecked(fd, name, true);
    if (expected != nullptr) {
        ReplaceExpected(newPath, target, shownTarget, *expected);
    } else if (rename(newPath.c_str(), target.c_str()) != 0) {
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), shownTarget, "cannot replace it with " + newPath, err);
    }
    CollectionLockCarried();
    // The rename itself reaches the disk with the directory.
    int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

OwnershipFault CarryOwnerAndMode(int fd, const struct stat& from)
{
    struct stat made;
    if (fstat(fd, &made) != 0) return OwnershipFault::ReadBack;
    if ((made.st_uid != from.st_uid || made.st_gid != from.st_gid) && fchown(fd, from.st_uid, from.st_gid) != 0)
        return OwnershipFault::Owner;
    if ((made.st_mode & 07777) != (from.st_mode & 07777) && fchmod(fd, from.st_mode & 07777) != 0)
        return OwnershipFault::Mode;
    return OwnershipFault::None;
}
