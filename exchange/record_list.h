// The records an import adds, held until the whole file has been read: packed, each its
// number, its media byte and its texts, since a record is mostly the blank room after them.
#pragma once
#include <cstddef>
#include <string>

#include "collection/disc_record.h"
#include "collection/file_io.h"

struct RecordList {
    std::string Packed;
    size_t Count = 0;
};

// Adds record, which was built from zero bytes: nothing past a text's length is kept.
void AddRecord(RecordList& list, const DiscRecord& record);
// The record at offset (0 for the first), as it was added, and offset moved to the next;
// false at the end.
bool NextAdded(const RecordList& list, size_t& offset, DiscRecord& record);
// Writes the records, as they were added, behind what out holds; the disk starts on each
// megabyte while the rest is made, so that the flush at the end has little left to wait for.
void WriteAdded(const RecordList& list, BlockWriter& out);
