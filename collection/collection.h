// The collection data file ALBRY.DAT: a plain run of 417-byte records in the current directory.
// Every failure ends the program with the runtime error report (platform/files.h).
#pragma once
#include <cstdint>
#include "collection/disc_record.h"

inline constexpr const char* DataFileName = "ALBRY.DAT";
inline constexpr const char* PackFileName = "ALBRYDAT.BAK";
inline constexpr int32_t MaxRecords = 32767;   // RecNo is 16 bits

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

// The packing rewrite: records go to ALBRYDAT.BAK, which is flushed to disk and then
// renamed over ALBRY.DAT in one step, so the collection is never missing or half written.
void PackBegin();
void PackWrite(const DiscRecord& record);
// Returns the number of records in the packed file.
int32_t PackFinish();
