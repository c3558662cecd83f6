// One program at a time on a collection, by two locks held together:
// - flock(2) on the lock file ".albry-lock" in the directory that holds the data file's real
//   file (a link resolved). Only those who may write the collection can open it (its mode
//   follows the collection's), so a reader cannot take it; it stays the same file through
//   the renames of Pack, Sort and import, and a directory the user cannot read is no hindrance.
// - an open-file-description write lock (F_OFD_SETLK) on the data file itself, which every
//   name of it shares (a hard link elsewhere, a symbolic link). A replacement takes it on its
//   new file before the rename. A write lock needs the file open for writing: a reader can
//   hold only a read lock, which is not taken for another albry.
// The kernel drops both when the last descriptor of their holder closes, so a lock of a dead
// process never blocks.
#pragma once
#include <string>

// The descriptors on which albry hands its locks to the rankit it starts: the lock file on
// HandedLockFd, the data file on HandedLockFd + 1.
inline constexpr int HandedLockFd = 3;

// The lock file's name, beside the data file's real file.
inline constexpr const char* LockFileName = ".albry-lock";

// Takes the locks on the collection whose data file is dataName (as matched in the current
// directory). When another albry holds them: one line on standard error, "<program>:
// <shownName> is in use by another albry (process N).", and exit code 1. Where the file
// system has no locks, the program goes on without them. With adoptHanded, locks on the same
// files handed over by the albry that started this program are taken as this program's own.
void LockCollectionOrExit(const std::string& dataName, const std::string& shownName, bool adoptHanded);

// The descriptors that hold the locks (the lock file, the data file), or -1.
int CollectionLockFd();
int CollectionFileLockFd();

// A replacement of the data file: when target is the file this program has locked, the lock
// is taken on the new file (open for writing on fd) before it is renamed into place.
void CarryCollectionLock(int fd, const std::string& target);
// After the rename: the new file's lock is the one held, the old file's is let go (and the
// new file is locked now where the old one's lock could not be had).
void CollectionLockCarried();
// After another program of ours replaced the file (the sorter), or it was created: the lock
// taken on the file now at the name, the old one let go.
void RelockCollectionFile();
