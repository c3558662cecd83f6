// rankit's temporary files: the new data file is written as ".rankit-XXXXXX" beside the
// real data file, locked (flock) for as long as rankit lives. One left by a rankit that was
// killed is removed by the next rankit before it writes.
#pragma once
#include <sys/types.h>

#include <string>

#include "collection/new_file.h"

// Removes from directory every leftover of rankit's own: a name of its pattern (the prefix
// and six letters or digits), a regular file (not a link), owned by this user or by the
// collection's owner (whom rankit gives its files), and locked by no live rankit.
void RemoveStaleTemporaries(const std::string& directory, uid_t collectionOwner);
