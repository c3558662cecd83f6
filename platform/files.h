// POSIX files with the runtime error numbers of the DOS programs.
#pragma once
#include <string>

// The name this program gives itself in error reports ("albry" or "rankit").
extern const char* ProgramName;

// Runtime error numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, 17 rename across devices, 100 read fault, 101 write fault.
int RuntimeErrorFor(int systemError);

// Called before the report is written (the manager puts the terminal back there).
using CleanupProc = void (*)();
// Returns the cleanup it replaces.
CleanupProc SetErrorCleanup(CleanupProc cleanup);
// Called before the cleanup, for a program's own last step: the sorter brings its screen up
// to where the failed step would have shown it.
void SetErrorPreface(CleanupProc preface);

// Ends the program: cleanup, one line on standard error naming the number, the file and
// what failed, exit code = number.
[[noreturn]] void RuntimeError(int number, const std::string& file, const std::string& what, int systemError = 0);

// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);
// The last part of a path (the path itself for a bare name).
std::string BaseName(const std::string& path);
// The file a replacement is put in place of: the target of a symbolic link, so that the
// link stays; otherwise the name itself.
std::string ReplacementTarget(const std::string& name);

// Whether two names are the same to DOS, which ignores the case of the ASCII letters only.
bool SameDosName(const std::string& a, const std::string& b);

// The entry of directory whose name matches name without regard to the case of ASCII
// letters: the exact name when present, else the smallest match; "" when there is none.
std::string MatchingEntry(const std::string& directory, const std::string& name);

// The name of the file in the current directory that matches dosName without regard to
// case, or dosName itself when there is none.
std::string MatchFileName(const std::string& dosName);

// Whether a directory entry of that name (any case) exists: files, directories, links.
bool EntryExists(const std::string& dosName);
