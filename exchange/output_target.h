// Where albry export writes: standard output; a device, FIFO or socket, or a descriptor of
// this process (/dev/stdout, /dev/fd/N), written straight into; or a regular file, replaced
// in one step by a new file beside it (beside a link's target, so that the link stays).
#pragma once
#include <string>

struct OutputTarget {
    int Fd = -1;
    std::string Shown;      // the name in reports
    bool Replaces = false;  // a new file, renamed over the file named once it is written
    bool Owned = false;     // a descriptor of its own, closed at the end
};

// Opens what path names ("" or "-": standard output) for the export of the collection open
// on collectionFd. Returns "" with target set, or why nothing is written there (the
// collection itself under any of its names, a directory, a block device, a link to nothing).
std::string OpenOutput(const std::string& path, int collectionFd, OutputTarget& target);

// After the last byte: the new file put in place, or the descriptor closed (a delayed write
// error is error 101).
void FinishOutput(OutputTarget& target);
