// Checked POSIX file calls shared by the manager and the sorter.
#include "collection/file_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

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

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void CommitReplacement(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                       const std::string& shownTarget)
{
    if (fsync(fd) != 0) {
        int err = errno;
        RuntimeError(101, name, "cannot flush to disk", err);
    }
    CloseChecked(fd, name, true);
    if (rename(newPath.c_str(), target.c_str()) != 0) {
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), shownTarget, "cannot replace it with " + newPath, err);
    }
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
