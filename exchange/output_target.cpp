// Where albry export writes, chosen by what the path names.
#include "exchange/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/leftovers.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace {

constexpr int MostLinks = 40;  // as the kernel follows at most

// The number of a descriptor of this process that path names (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/<this process>/fd/N), or -1.
int DescriptorNamed(const std::string& path)
{
    if (path == "/dev/stdin") return STDIN_FILENO;
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                    "/proc/" + std::to_string(getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        long number = 0;
        for (size_t i = prefix.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9' || number > INT_MAX / 10) return -1;
            number = number * 10 + (path[i] - '0');
        }
        return number <= INT_MAX ? static_cast<int>(number) : -1;
    }
    return -1;
}

// The descriptor that path or a link on its way names, following links as open would; -1
// when none does.
int DescriptorOnTheWay(const std::string& path)
{
    std::string at = path;
    for (int hop = 0; hop <= MostLinks; ++hop) {
        int number = DescriptorNamed(at);
        if (number >= 0) return number;
        char target[PATH_MAX];
        ssize_t n = readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return -1;
        std::string next(target, static_cast<size_t>(n));
        at = next[0] == '/' ? next : DirectoryOf(at) + "/" + next;
    }
    return -1;
}

// Whether path is a name the collection's case-blind lookup finds or would find: ALBRY.DAT
// in any case in the current directory, by whatever path it is reached.
bool CollectionName(const std::string& path)
{
    struct stat here, dir;
    return SameDosName(BaseName(path), DataFileName) && stat(".", &here) == 0 &&
           stat(DirectoryOf(path).c_str(), &dir) == 0 && here.st_dev == dir.st_dev && here.st_ino == dir.st_ino;
}

bool SameFile(const struct stat& st, int fd)
{
    struct stat other;
    return fstat(fd, &other) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

bool WrittenStraightInto(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

std::string CollectionRefusal(const OutputTarget& target)
{
    return target.Shown + " is the collection itself; it is left as it is";
}

// A regular file or none: a new file beside it, renamed over it at the end.
std::string NewFile(const std::string& path, OutputTarget& target)
{
    RemoveStaleNewFiles(path, AlbryNewFilePrefix);
    target.Fd = CreateNewFile(path, target.Shown, AlbryNewFilePrefix);
    target.Replaces = true;
    return "";
}

}  // namespace

std::string OpenOutput(const std::string& path, int collectionFd, OutputTarget& target)
{
    target = {};
    struct stat st;
    if (path.empty() || path == "-") {
        target.Fd = STDOUT_FILENO;
        target.Shown = "standard output";
        // Appended to by the shell (>> ALBRY.DAT), the collection would take the text.
        if (fstat(STDOUT_FILENO, &st) == 0 && SameFile(st, collectionFd)) return CollectionRefusal(target);
        return "";
    }
    target.Shown = VisibleText(path);
    if (int number = DescriptorOnTheWay(path); number >= 0) {
        // A descriptor of this process: written into as it stands (its position, its mode).
        target.Fd = fcntl(number, F_DUPFD_CLOEXEC, 0);
        if (target.Fd < 0) {
            int err = errno;
            RuntimeError(RuntimeErrorFor(err), path, "cannot write to it", err);
        }
        target.Owned = true;
        if (fstat(target.Fd, &st) == 0 && SameFile(st, collectionFd)) return CollectionRefusal(target);
        return "";
    }
    if (CollectionName(path)) return CollectionRefusal(target);
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return NewFile(path, target);
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), path, "cannot look at it", err);
    }
    if (S_ISLNK(st.st_mode)) {
        if (stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return target.Shown + " is a link to a file that does not exist; nothing was written";
            int err = errno;
            RuntimeError(RuntimeErrorFor(err), path, "cannot follow the link", err);
        }
        if (CollectionName(ReplacementTarget(path))) return CollectionRefusal(target);
    }
    if (SameFile(st, collectionFd)) return CollectionRefusal(target);
    if (S_ISDIR(st.st_mode)) return target.Shown + " is a directory; nothing was written";
    if (S_ISBLK(st.st_mode)) return target.Shown + " is a block device; nothing was written";
    if (S_ISREG(st.st_mode)) return NewFile(path, target);
    // A character device, FIFO or socket: opened and written into, as a shell's > does (a
    // FIFO waits for its reader).
    target.Fd = OpenChecked(path, O_WRONLY | O_NOCTTY, "open for writing");
    target.Owned = true;
    if (fstat(target.Fd, &st) != 0 || !WrittenStraightInto(st.st_mode)) {
        return target.Shown + " was replaced by something else while it was opened; nothing was written";
    }
    return "";
}

void FinishOutput(OutputTarget& target)
{
    if (target.Replaces) {
        CommitNewFile(target.Fd, target.Shown);
    } else if (target.Owned) {
        CloseChecked(target.Fd, target.Shown, true);
    }
    target.Fd = -1;
}
