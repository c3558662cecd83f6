// New files left by killed runs (collection/new_file.h): found and removed safely, before a
// program makes its own.
#pragma once
#include <string>

// Removes, from the directory of the file that name stands for (a link resolved), every
// leftover new file made with prefix: a name of the prefix and six letters or digits, a
// regular file (not a link), owned by this user or by that file's owner (to whom a new
// file is given), locked by no live program, and not a second name of that file.
void RemoveStaleNewFiles(const std::string& name, const char* prefix);
