// The records of a data file in order.
#include "collection/record_reader.h"

#include <fcntl.h>

#include "collection/file_io.h"

namespace {

// Hands out the whole records of a file in order from a block buffer, refilled by reads at
// computed offsets. NextRecord and RecordsAhead refill it through FillBlock, while SkipRecords
// only moves within the block already in hand. Next counts records in the file and BlockNext in
// the block, so the two must advance together.
constexpr size_t BlockRecords = 256;  // about 100 KB per read

// Reads the next block when the one in hand is handed out; false at the end.
bool FillBlock(RecordReader& reader)
{
    if (reader.Fd < 0 || reader.Next >= reader.Whole) return false;
    // Equal counts mean the block is used up; StartReader sets both to 0, so the first call reads.
    if (reader.BlockNext != reader.BlockUsed) return true;
    int64_t left = reader.Whole - reader.Next;
    // A file of 600 records is read as 256, 256 and 88.
    size_t count = left < static_cast<int64_t>(BlockRecords) ? static_cast<size_t>(left) : BlockRecords;
    ReadAt(reader.Fd, reader.Block.data(), count * RecordSize, static_cast<off_t>(reader.Next) * RecordSize,
           reader.Name, "read record " + std::to_string(reader.Next + 1));
    reader.BlockUsed = count;
    reader.BlockNext = 0;
    return true;
}

}  // namespace

void StartReader(RecordReader& reader, int fd, const std::string& name)
{
    reader.Fd = fd;
    reader.Name = name;
    reader.Whole = FileLength(fd, name) / RecordSize;
    reader.Next = 0;
    reader.Block.resize(BlockRecords);
    reader.BlockUsed = reader.BlockNext = 0;
}

void OpenReader(RecordReader& reader, const std::string& name, bool forWriting)
{
    StartReader(reader, OpenCollectionFile(name, forWriting ? O_RDWR : O_RDONLY, "open"), name);
}

bool NextRecord(RecordReader& reader, DiscRecord& record)
{
    if (!FillBlock(reader)) return false;
    record = reader.Block[reader.BlockNext++];
    ++reader.Next;
    return true;
}

const DiscRecord* RecordsAhead(RecordReader& reader, size_t& count)
{
    count = 0;
    if (!FillBlock(reader)) return nullptr;
    count = reader.BlockUsed - reader.BlockNext;
    return reader.Block.data() + reader.BlockNext;
}

bool SkipRecords(RecordReader& reader, size_t n)
{
    // BlockNext never passes BlockUsed, so the unsigned subtraction cannot wrap.
    if (n > reader.BlockUsed - reader.BlockNext) return false;
    reader.BlockNext += n;
    reader.Next += static_cast<int64_t>(n);
    return true;
}

void CloseReader(RecordReader& reader)
{
    if (reader.Fd < 0) return;
    int fd = reader.Fd;
    // Cleared before the close, so a second CloseReader returns early.
    reader.Fd = -1;
    CloseChecked(fd, reader.Name, false);
}
