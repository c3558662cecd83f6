// Leftover temporary files of killed rankit runs, found and removed safely.
#include "rankit/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// The prefix and the six letters or digits that mkstemp puts in place of XXXXXX.
bool TemporaryName(const char* name)
{
    size_t prefix = std::strlen(RankitNewFilePrefix);
    if (std::strncmp(name, RankitNewFilePrefix, prefix) != 0 || std::strlen(name) != prefix + 6) return false;
    for (const char* c = name + prefix; *c != 0; ++c) {
        bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Whether the entry is a leftover: checked on the file opened without following a link,
// and locked here so that no rankit can be writing it.
bool RemoveIfStale(int dir, const char* name, uid_t collectionOwner)
{
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened, named;
    bool stale = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                 (opened.st_uid == geteuid() || opened.st_uid == collectionOwner) &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 // Still the file at that name.
                 fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
                 named.st_ino == opened.st_ino;
    bool removed = stale && unlinkat(dir, name, 0) == 0;
    close(fd);
    return removed;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& directory, uid_t collectionOwner)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        if (TemporaryName(entry->d_name)) RemoveIfStale(dirfd(dir), entry->d_name, collectionOwner);
    }
    closedir(dir);
}
