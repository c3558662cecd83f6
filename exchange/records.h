// The collection as the exchange commands read it: whole records, in blocks.
#pragma once
#include <cstdint>
#include <string>

#include "collection/disc_record.h"

struct RecordFile {
    int Fd = -1;
    std::string Name;
    int64_t Whole = 0;  // whole records; a trailing fragment is left out
};

// Opens the data file name; with forWriting it must also open for writing, as a file
// about to be replaced.
RecordFile OpenRecords(const std::string& name, bool forWriting);
// Reads count records from the one at index first (0-based).
void ReadRecords(const RecordFile& file, int64_t first, size_t count, DiscRecord* into);
void CloseRecords(RecordFile& file);

// The medium's name for a media type letter, as the record card shows it, without padding.
const char* MediaName(uint8_t letter);
