// The bytes of an export: CSV (RFC 4180, every field quoted, lines ended by CR LF) or JSON
// (an array of one object a record, no spaces), each text turned from code page 437 into
// UTF-8 and escaped a whole field at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "collection/disc_record.h"

// Room that one record's CSV line or JSON object never exceeds.
inline constexpr size_t RecordTextRoom = 8192;

// The header line of the CSV, with its CR LF.
size_t FormatCsvHeader(char* into, bool withDeleted);
// One record as a CSV line with its CR LF, or as a JSON object; position is its place in
// the file (1-based). Returns the bytes written into into (at most RecordTextRoom).
size_t FormatCsvRecord(char* into, const DiscRecord& record, int64_t position, bool withDeleted);
size_t FormatJsonRecord(char* into, const DiscRecord& record, int64_t position, bool withDeleted);
