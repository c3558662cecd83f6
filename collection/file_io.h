// Checked POSIX file calls shared by the manager and the sorter: each failure ends the
// program with the runtime error report (platform/files.h).
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Opens path; a failure is reported under the name shown with "cannot <what>".
int OpenChecked(const std::string& path, int flags, const std::string& what, mode_t mode = 0666);
// Opens the collection's data file without waiting on it (a FIFO never holds the open) and
// refuses anything but a regular file: a directory is error 5, any other kind error 100.
// opened, when given, gets the status of the file opened.
int OpenCollectionFile(const std::string& name, int flags, const std::string& what, struct stat* opened = nullptr);
// The same refusal for a file already looked at.
void RefuseUnlessRegular(const struct stat& st, const std::string& name, const std::string& what);
// Reads exactly count bytes at offset; a failure or fewer bytes is error 100.
void ReadAt(int fd, void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what);
// Writes all count bytes (at offset, or at the current position for offset -1);
// a failure or a short write is error 101.
void WriteAt(int fd, const void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what);
// The file-size limit of this process (RLIM_INFINITY where there is none or it cannot be
// had), and WriteAt against such a limit asked for once: the same refusal of a write that
// would end past it, without a system call for each of many writes in a short run.
rlim_t FileSizeLimit();
void WriteAtBelow(rlim_t limit, int fd, const void* buffer, size_t count, off_t offset, const std::string& name,
                  const std::string& what);
// Length of the open file in bytes.
off_t FileLength(int fd, const std::string& name);
// Closes; a failure after writing is error 101 (a delayed write error), else error 6.
void CloseChecked(int fd, const std::string& name, bool written);

// Output in large blocks to a file written from its start.
struct BlockWriter {
    int Fd = -1;
    std::string Name;
    std::vector<char> Buffer;
    size_t Used = 0;
    long long Written = 0;  // bytes handed to the system so far
};
void StartBlocks(BlockWriter& writer, int fd, const std::string& name, size_t blockSize);
void PutBytes(BlockWriter& writer, const void* bytes, size_t count);
// Room for the next count bytes (at most the block size) in the block, to be filled by the
// caller: what is in the block is written first where they do not fit.
char* NextBytes(BlockWriter& writer, size_t count);
void FlushBlocks(BlockWriter& writer);

// Gives the file open on fd the owner and group, then the mode, of from (the owner first: a
// change of owner clears the set-id bits). What could not be carried over; errno tells why.
enum class OwnershipFault { None, ReadBack, Owner, Mode };
OwnershipFault CarryOwnerAndMode(int fd, const struct stat& from);
// What a replacement expects to find at its target when it puts the new file in place: no
// file, or the one it read (same device, inode, size, and modification and status-change
// times to the nanosecond). Anything else was made by another program meanwhile and is left
// as it is.
struct ExpectedFile {
    bool Present = false;
    struct stat Was {};
};
// What became of a replacement over the file expected. Changed: the target is as the other
// program left it, and the new file (if it is still there) under its own name, for the caller
// to remove. ChangedKept: the same, but the other program's file could not be put back and
// is under the new file's name, which the caller must then leave alone.
enum class Replacement { Placed, Changed, ChangedKept };
// Syncs and closes the new file (fd, reported as name) and gives it the collection's lock,
// then puts newPath in place of target only while the target is the file expected: it is
// checked right before (opened, so that the moment can be held), and the two are swapped with
// RENAME_EXCHANGE so that the old file, under the new file's name, is checked once more and
// swapped back when it changed. Where the file system cannot swap, the first check is the
// last before the rename. The ending signals wait meanwhile; an error of the rename itself is
// reported under shownTarget. Placed: the directory is synced and the lock is the new file's.
Replacement ReplaceExpected(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                            const std::string& shownTarget, const ExpectedFile& expected);
// The report of a replacement refused, runtime error 100 under shownTarget; the new file is
// removed first (not on ChangedKept: what is at its name is the other program's).
[[noreturn]] void RefuseReplacement(Replacement replacement, const std::string& newPath,
                                    const std::string& shownTarget);
// Puts the new file in place as ReplaceExpected does, a change refused by RefuseReplacement;
// without expected, renames newPath over target whatever is there. Either the old or the new
// file is there, whole.
void CommitReplacement(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                       const std::string& shownTarget, const ExpectedFile* expected = nullptr);
