// Leftover new files of killed runs, found and removed safely.
#include "collection/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "collection/file_io.h"
#include "platform/files.h"

namespace {

// The prefix and the six letters or digits that mkstemp puts in place of XXXXXX.
bool NewFileName(const char* name, const char* prefix)
{
    size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0 || std::strlen(name) != length + 6) return false;
    for (const char* c = name + length; *c != 0; ++c) {
        bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Whether the entry is a leftover: checked on the file opened without following a link,
// and locked here so that no live program can be writing it. A second name of the file it
// would replace (target, when there is one) is no leftover: removing it would change that
// file's link count, which a replacement then takes for another program's change.
bool RemoveIfStale(int dir, const char* name, uid_t owner, const struct stat* target)
{
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened, named;
    bool stale = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                 (target == nullptr || opened.st_dev != target->st_dev || opened.st_ino != target->st_ino) &&
                 (opened.st_uid == geteuid() || opened.st_uid == owner) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 // Still the file at that name.
                 fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
                 named.st_ino == opened.st_ino;
    bool removed = stale && unlinkat(dir, name, 0) == 0;
    close(fd);
    return removed;
}

}  // namespace

void RemoveStaleNewFiles(const std::string& name, const char* prefix)
{
    std::string target = ReplacementTarget(name);
    struct stat st;
    bool there = stat(target.c_str(), &st) == 0;
    uid_t owner = there ? st.st_uid : geteuid();
    DIR* dir = opendir(DirectoryOf(target).c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        if (NewFileName(entry->d_name, prefix)) RemoveIfStale(dirfd(dir), entry->d_name, owner, there ? &st : nullptr);
    }
    closedir(dir);
}
