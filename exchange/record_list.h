// The records an import adds, held until the whole file has been read: room for all that
// can fit is reserved at once and filled in order, so that the list never moves.
#pragma once
#include <cstddef>

#include "collection/disc_record.h"

struct RecordList {
    DiscRecord* Data = nullptr;
    size_t Count = 0;
    size_t Capacity = 0;
    size_t Bytes = 0;  // mapped
};

// Reserves room for capacity records (memory is taken only as records are added).
void ReserveRecords(RecordList& list, size_t capacity);
// Adds a copy of record; the caller keeps Count below Capacity.
void AddRecord(RecordList& list, const DiscRecord& record);
void FreeRecords(RecordList& list);
