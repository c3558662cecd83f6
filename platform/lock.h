// One program at a time on a collection: an exclusive flock(2) on the directory that holds
// the data file's real file (a link to it resolved). The directory stays the same object
// through the renames of Pack and Sort, which replace the file, and it is where their
// scratch files are made. The kernel drops the lock when the last descriptor of its
// holder closes, so a lock of a dead process never blocks.
#pragma once
#include <string>

// The descriptor on which albry hands its lock to the rankit it starts.
inline constexpr int HandedLockFd = 3;

// Takes the lock on the collection whose real file is in directory. When another process
// holds it: one line on standard error, "<program>: <shownName> is in use by another
// albry (process N).", and exit code 1. Where the file system has no locks, the program goes
// on without one. With adoptHanded, a lock on the same directory handed over on
// HandedLockFd by the albry that started this program is taken as this program's own.
void LockCollectionOrExit(const std::string& directory, const std::string& shownName, bool adoptHanded);

// The descriptor that holds the lock, or -1.
int CollectionLockFd();
