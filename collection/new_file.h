// A file replaced in one step: the new contents go to a fresh file beside it, which is
// flushed and renamed over it; until then an error or a signal removes the new file.
#pragma once
#include <sys/stat.h>

#include <string>

// The new files' names: a prefix and six letters or digits.
inline constexpr const char* AlbryNewFilePrefix = ".albry-new-";  // albry import and export -o
inline constexpr const char* RankitNewFilePrefix = ".rankit-";    // rankit's sorted file

// Creates the new file beside the file that name stands for (the target of a link), named
// prefix and six random characters, and returns its descriptor. It takes the old file's
// owner, group and mode (where it cannot: runtime error 5, nothing replaced), or the mode
// a new file would get. It is locked (flock) until it is renamed, so that no removal of
// leftovers takes it for one. shown is the name in error reports; SIGINT, SIGTERM, SIGHUP
// and SIGQUIT remove the file and then end the program.
int CreateNewFile(const std::string& name, const std::string& shown, const char* prefix);

struct ExpectedFile;
// Flushes and closes the new file and renames it over the file it was made for, then syncs
// the directory. With expected, a file changed meanwhile is left in place and refused with
// runtime error 100 (ReplaceExpected, collection/file_io.h).
void CommitNewFile(int fd, const std::string& shown, const ExpectedFile* expected = nullptr);

// Removes the new file, for a replacement given up without an error report.
void DiscardNewFile();

// As CommitNewFile, but over the file as it was when it was read (loaded, from its fstat
// then), and a change is not reported: false when the file changed. It is left as the other
// program made it, and the new file stays under its own name until DiscardNewFile or the
// error that follows removes it.
bool CommitNewFileOver(int fd, const std::string& shown, const struct stat& loaded);
