// POSIX files with the runtime error numbers of the DOS programs.
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text_encoding.h"

// Matches file names without regard to ASCII case, turns errno values into DOS runtime error
// numbers, and ends the program with a report. The name lookups all go through MatchingEntry,
// which scans a directory and compares entries with SameDosNameAt. RuntimeError runs the two hooks
// held in file-wide pointers, preface before cleanup, then writes one line to standard error and
// exits, so callers get no control back.
const char* ProgramName = "albry";

namespace {

CleanupProc ErrorPreface = nullptr;
CleanupProc ErrorCleanup = nullptr;
bool InRuntimeError = false;

const char* ErrorTitle(int number)
{
    switch (number) {
    case 2:
        return "file not found";
    case 3:
        return "path not found";
    case 4:
        return "too many open files";
    case 5:
        return "access denied";
    case 6:
        return "invalid handle";
    case 17:
        return "not same device";
    case 100:
        return "disk read error";
    case 101:
        return "disk write error";
    default:
        return "input/output error";
    }
}

// Two NUL-ended names compared as DOS does.
bool SameDosNameAt(const char* a, const char* b)
{
    // Bytes above 127 must match exactly, so accented letters that differ in case are different
    // names. Equal bytes that are zero mean both names ended together.
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/x" the slash is at 0 and the substring would be empty, so the root is named outright.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ReplacementTarget(const std::string& name)
{
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and never report one.
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* real = realpath(name.c_str(), nullptr);
    // A link whose target cannot be resolved, such as a dangling one, yields its own name.
    if (real == nullptr) return name;
    std::string target = real;
    std::free(real);
    return target;
}

bool SameDosName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && SameDosNameAt(a.c_str(), b.c_str());
}

int RuntimeErrorFor(int systemError)
{
    switch (systemError) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
        return 5;
    case EBADF:
        return 6;
    case EXDEV:
        return 17;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 101;
    case EIO:
        return 100;
    default:
        return 5;
    }
}

CleanupProc SetErrorCleanup(CleanupProc cleanup)
{
    CleanupProc before = ErrorCleanup;
    ErrorCleanup = cleanup;
    return before;
}

void SetErrorPreface(CleanupProc preface) { ErrorPreface = preface; }

void RuntimeError(int number, const std::string& file, const std::string& what, int systemError)
{
    // A cleanup that fails in turn must not run itself again.
    if (!InRuntimeError) {
        // Set before the hooks run, so a nested call goes straight to the report and exit.
        InRuntimeError = true;
        if (ErrorPreface != nullptr) ErrorPreface();
        if (ErrorCleanup != nullptr) ErrorCleanup();
    }
    // Buffered output goes out first, so it comes before the report when both streams share a
    // terminal.
    std::fflush(stdout);
    std::string line = std::string(ProgramName) + ": runtime error " + std::to_string(number) + " (" +
                       ErrorTitle(number) + "): " + VisibleText(file) + ": " + VisibleText(what);
    // The error arrives as an argument, so hooks that change errno do not alter the text.
    if (systemError != 0) line += std::string(": ") + std::strerror(systemError);
    line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::exit(number);
}

std::string MatchingEntry(const std::string& directory, const std::string& name)
{
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be opened counts as having no match.
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (!SameDosNameAt(entry->d_name, name.c_str())) continue;
        // The exact name wins; otherwise the smallest matching name, so the choice is stable.
        if (name == entry->d_name) {
            found = entry->d_name;
            break;
        }
        // Byte order puts capitals first: asked for "Ab", with "ab" and "AB" present, "AB" wins
        // whatever order readdir gives.
        if (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}

std::string MatchFileName(const std::string& dosName)
{
    std::string found = MatchingEntry(".", dosName);
    return found.empty() ? dosName : found;
}

bool EntryExists(const std::string& dosName) { return !MatchingEntry(".", dosName).empty(); }
