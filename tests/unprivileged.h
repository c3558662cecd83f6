// Permission checks that also run as root: root reads and writes files whatever their mode, so
// the work runs in a forked child that first gives root up for nobody/nogroup.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/harness/screen_harness.h"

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
    "no user nobody to give root up for, or no copy of the programs that nobody can run";

// Whether the unprivileged user can run the programs (BinPath).
inline bool ReachesPrograms(const Unprivileged& who)
{
    std::string albry = BinPath("albry"), rankit = BinPath("rankit");
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        DropPrivileges(who);
        _exit(access(albry.c_str(), X_OK) == 0 && access(rankit.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies of the programs in a private temporary directory, for a build that the unprivileged
// user cannot reach (a clone under /root, mode 0700): the directory may be entered but not
// listed or changed by others. Removed when the test program ends (not by its children).
struct ProgramCopies {
    std::string Dir;
    pid_t Owner = getpid();
    ~ProgramCopies()
    {
        std::error_code ignored;
        if (!Dir.empty() && getpid() == Owner) std::filesystem::remove_all(Dir, ignored);
    }
};

// Makes the copies once and runs the programs from them; false when they cannot be made.
inline bool UseProgramCopies()
{
    static ProgramCopies copies;
    if (!copies.Dir.empty()) return true;
    std::string dir = MakeTempDir("programs");
    if (dir.empty()) return false;
    std::error_code error;
    for (const char* program : {"albry", "rankit"}) {
        std::filesystem::copy_file(BinPath(program), dir + "/" + program, error);
        if (!error) chmod((dir + "/" + program).c_str(), 0755);
    }
    if (error || chmod(dir.c_str(), 0711) != 0) {
        std::filesystem::remove_all(dir, error);
        return false;
    }
    copies.Dir = dir;
    UseProgramsFrom(dir);
    return true;
}

// Finds the user the child runs as. False when running as root and there is no nobody, or
// nobody can run neither the build's programs nor copies of them. Call it before forking:
// the lookup is not safe in a child of a threaded process.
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
    if (ReachesPrograms(who)) return true;
    return UseProgramCopies() && ReachesPrograms(who);
}

// Opens a test directory (mkdtemp makes it private to its owner) to the unprivileged child.
inline bool MakeReachable(const std::string& dir) { return chmod(dir.c_str(), 0755) == 0; }
