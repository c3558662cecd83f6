// Who holds a lock on a file, from /proc: for the one line that names the holder.
#pragma once
#include <sys/stat.h>

// The process holding a flock on the file, from /proc/locks; 0 when none is listed.
long FlockHolderOf(const struct stat& file);

// The process other than this one holding an open file description write lock on the file:
// the lock table does not name the holder of such a lock, the holder's descriptors do (where
// this user may read them); 0 when none is found.
long DataHolderOf(const struct stat& file);
