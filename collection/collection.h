// The collection data file ALBRY.DAT: a plain run of 417-byte records in the current directory.
// Every failure ends the program with the runtime error report (platform/files.h).
#pragma once
#include "collection/disc_record.h"
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* DataFileName = "ALBRY.DAT";
inline constexpr const char* PackFileName = "ALBRYDAT.BAK";
inline constexpr int32_t MaxRecords = 32767;  // RecNo is 16 bits

extern DiscRecord CurrentRecord;
extern int32_t RecordCount;

// Creates ALBRY.DAT holding the sample record; RecordCount := 1.
void CreateCollection();
// Whole records in the data file (a trailing fragment is not counted).
int32_t CountRecords();
void ReadRecordAt(int32_t n);
void WriteRecordAt(int32_t n);
// Only when 1 < n <= RecordCount: RecNo of record n := 0, nothing else changes.
void MarkDeletedAt(int32_t n);
// Writes CurrentRecord behind the last whole record of the file.
void AppendRecord();

// The sequential pass: the file stays open from OpenPass to ClosePass.
// Records are read in large blocks; PassRead fills CurrentRecord.
void OpenPass();
bool PassAtEnd();
void PassRead();
void ClosePass();
// The records of the block in hand that the pass has not handed out yet, the next block read
// when none is left; count 0 at the end of the pass. They stay as they are until the pass
// reads again. PassSkip(n) then hands out n of them as n PassReads would: CurrentRecord
// becomes the last of them (n 0 changes nothing).
const DiscRecord* PassAhead(size_t& count);
void PassSkip(size_t n);

// The packing rewrite: records go to ALBRYDAT.BAK, created fresh beside the data file's
// real file with its owner, group and mode, flushed to disk and then renamed over it in
// one step, so the collection is never missing or half written. A stale scratch file (a
// regular file or a link) is removed first, never followed.
// Returns "" when the pack may go on, else why it cannot, with nothing changed: too many
// records to number, something other than a file at the scratch name, the data file itself
// named so, an owner or mode that cannot be carried over.
std::string PackBegin();
// Writes a copy of record as the next record of the packed file, numbered 1, 2, 3 ...;
// returns the number it got.
int32_t PackWrite(const DiscRecord& record);
// Puts the packed file in place and sets RecordCount to its records; "" when done. A pass
// that did not read the whole collection is never put in place (runtime error); a pack
// that would leave no record is refused, with nothing changed.
std::string PackFinish();
