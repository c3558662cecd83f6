// Permission checks that also run as root: root reads and writes files whatever their mode, so
// the work runs in a forked child that first gives root up for nobody/nogroup.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>

struct Unprivileged {
    bool Needed = false;  // running as root: the child must give it up
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// In the child: drops the supplementary groups, the group, then the user (in that order, as
// only root may change groups). A child that cannot ends with 126 instead of working as root.
inline void DropPrivileges(const Unprivileged& who)
{
    if (!who.Needed) return;
    if (setgroups(0, nullptr) != 0 || setgid(who.Gid) != 0 || setuid(who.Uid) != 0 || geteuid() == 0) {
        static const char message[] = "cannot give up root\n";
        if (write(2, message, sizeof message - 1) < 0) {}
        _exit(126);
    }
}

// Why FindUnprivileged found nobody to run as.
inline constexpr const char* NoUnprivileged =
    "no user nobody to give root up for, or the build's programs are closed to it";

// Whether the unprivileged user can run the programs of the build (a clone under /root, say,
// is closed to it).
inline bool ReachesPrograms(const Unprivileged& who)
{
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        DropPrivileges(who);
        _exit(access(ALBRY_BIN_DIR "/albry", X_OK) == 0 && access(ALBRY_BIN_DIR "/rankit", X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Finds the user the child runs as. False when running as root and there is no nobody, or
// nobody cannot run the build's programs. Call it before forking: the lookup is not safe in
// a child of a threaded process.
inline bool FindUnprivileged(Unprivileged& who)
{
    who = {};
    if (geteuid() != 0) return true;
    const passwd* user = getpwnam("nobody");
    if (user == nullptr) return false;
    const group* nogroup = getgrnam("nogroup");
    who.Needed = true;
    who.Uid = user->pw_uid;
    who.Gid = nogroup != nullptr ? nogroup->gr_gid : user->pw_gid;
    return ReachesPrograms(who);
}

// Opens a test directory (mkdtemp makes it private to its owner) to the unprivileged child.
inline bool MakeReachable(const std::string& dir) { return chmod(dir.c_str(), 0755) == 0; }
