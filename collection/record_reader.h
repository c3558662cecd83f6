// Reading the records of a data file in order, in large blocks, each record handed to the
// caller as a copy. Every failure ends the program with the runtime error report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "collection/disc_record.h"

struct RecordReader {
    int Fd = -1;
    std::string Name;
    int64_t Whole = 0;  // whole records when the reading began; a trailing fragment is left out
    int64_t Next = 0;   // index of the next record to hand out
    std::vector<DiscRecord> Block;
    size_t BlockUsed = 0;  // records in Block
    size_t BlockNext = 0;  // next record of Block to hand out
};

// Opens the data file name for reading (with forWriting, for writing too, as a file about
// to be replaced; anything but a regular file is refused as OpenCollectionFile refuses it)
// and starts at its first record.
void OpenReader(RecordReader& reader, const std::string& name, bool forWriting);
// Starts at the first record of the file open on fd (reported as name), which the reader
// then owns.
void StartReader(RecordReader& reader, int fd, const std::string& name);
// Copies the next record into record; false at the end.
bool NextRecord(RecordReader& reader, DiscRecord& record);
// The records of the block in hand that are not handed out yet (the next block is read when
// none is left), without copying them: count of them, 0 at the end. They stay valid until
// the next block is read.
const DiscRecord* RecordsAhead(RecordReader& reader, size_t& count);
// Hands out n of those as n NextRecord calls would, without the copies; false (nothing
// handed out) when fewer are in hand.
bool SkipRecords(RecordReader& reader, size_t n);
void CloseReader(RecordReader& reader);
