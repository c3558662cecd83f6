// A file replaced in one step: the new contents go to a fresh file beside it, which is
// flushed and renamed over it; until then an error or a signal removes the new file.
#pragma once
#include <string>

// Creates the new file beside the file that name stands for (the target of a link), named
// prefix and six random characters, and returns its descriptor. It takes the old file's
// mode and owner, or the mode a new file would get. shown is the name in error reports.
int CreateNewFile(const std::string& name, const std::string& shown, const char* prefix = ".albry-new-");

// Flushes and closes the new file and renames it over name's file, then syncs the directory.
void CommitNewFile(int fd, const std::string& name, const std::string& shown);
