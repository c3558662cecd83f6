// Checked POSIX file calls shared by the manager and the sorter: each failure ends the
// program with the runtime error report (platform/files.h).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Opens path; a failure is reported under the name shown with "cannot <what>".
int OpenChecked(const std::string& path, int flags, const std::string& what, mode_t mode = 0666);
// Reads exactly count bytes at offset; a failure or fewer bytes is error 100.
void ReadAt(int fd, void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what);
// Writes all count bytes (at offset, or at the current position for offset -1);
// a failure or a short write is error 101.
void WriteAt(int fd, const void* buffer, size_t count, off_t offset, const std::string& name, const std::string& what);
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

// The file a replacement is put in place of: the target of a symbolic link, so that the
// link stays; otherwise the name itself.
std::string ReplacementTarget(const std::string& name);

// Gives the file open on fd the owner and group, then the mode, of from (the owner first: a
// change of owner clears the set-id bits). What could not be carried over; errno tells why.
enum class OwnershipFault { None, ReadBack, Owner, Mode };
OwnershipFault CarryOwnerAndMode(int fd, const struct stat& from);
// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);
// Syncs and closes the new file (fd, reported as name), renames newPath over target in
// one step and syncs the directory, so that either the old or the new file is there, whole.
void CommitReplacement(int fd, const std::string& name, const std::string& newPath, const std::string& target,
                       const std::string& shownTarget);
