// The new file of a replacement, beside the file it replaces.
#include "collection/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "collection/file_io.h"
#include "platform/files.h"

namespace {

char NewPath[4096];   // the new file until it is renamed; empty otherwise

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

}  // namespace

int CreateNewFile(const std::string& name, const std::string& shown, const char* prefix)
{
    std::string target = ReplacementTarget(name);
    std::string pattern = DirectoryOf(target) + "/" + prefix + "XXXXXX";
    if (pattern.size() >= sizeof NewPath) RuntimeError(3, shown, "cannot create the new file");
    std::memcpy(NewPath, pattern.c_str(), pattern.size() + 1);
    SetErrorCleanup(RemoveNewFile);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    int fd = mkostemp(NewPath, O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        NewPath[0] = 0;
        RuntimeError(RuntimeErrorFor(err), shown, "cannot create a new file beside it", err);
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Another owner is kept only where the user may give files away.
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

void CommitNewFile(int fd, const std::string& name, const std::string& shown)
{
    CommitReplacement(fd, shown, NewPath, ReplacementTarget(name), shown);
    NewPath[0] = 0;
    SetErrorCleanup(nullptr);
}
