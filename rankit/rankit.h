// rankit, the sorter of the collection data file: loads ALBRY.DAT into memory, orders it
// by artist and title and writes it back numbered 1 to n.
#pragma once
#include <cstdint>
#include <string>

#include "collection/disc_record.h"

// The memory budget counts a list node of 425 bytes per record: the record and two links.
inline constexpr int32_t NodeSize = 425;
inline constexpr int32_t MemoryMargin = 2048;
inline constexpr int32_t MaxSortRecords = 32767;  // RecNo is 16 bits
inline constexpr int HeapLowExitCode = 8;         // loading stopped short: nothing written

// The records of the data file, read in place from a mapping of it. Ordering never moves
// them: it computes SortedOrder, the record for each position of the sorted file.
extern const DiscRecord* LoadedRecords;
extern int32_t NodeCount;
extern bool HeapLow;
extern int64_t MemoryNeed;
extern int32_t* SortedOrder;
extern int32_t SwapCount;

// Console output (rankit's plain screen): buffered, flushed at progress points and exit.
void ClearScreen();
void GotoXY(int col, int row);
void WriteText(const std::string& text);
void WriteNumber(int64_t number);
void EndLine();
void ClearToLineEnd();
void FlushConsole();
[[noreturn]] void EndProgram(int exitCode);
// True at most every 50 ms: when a progress figure is worth writing again.
bool ProgressDue();

// Loading (may end the program), ordering (ends it when nothing had to move), rewriting.
void RunSort();
void LoadRecords();
bool RecordGreater(const DiscRecord& a, const DiscRecord& b);
// Takes the sort keys of records [first, first + count) while they are fresh in the cache,
// and notes whether each is in order after the one before it. Called in file order from 0.
void NoteKeys(int32_t first, int32_t count);
void SortRecords();
// The gap passes over (rank << 32 | node) pairs; returns the number of exchanges.
int32_t GapSortRanks(uint64_t* items, int32_t count, bool showProgress);
void RewriteRecords();
// Done with the records: the mapping goes, and so do the old file's pages in the cache,
// the file being about to be replaced. held is the loaded file opened by HoldLoadedFile
// (before it is replaced), or -1.
int HoldLoadedFile();
void ReleaseLoadedFile(int held);
// Flushes the new file (fd, reported as shown) and puts it in place of the data file, only
// over the file as it was loaded; ends the program with a read error when the data file is
// no longer that one (cut short while mapped, replaced, or changed since), leaving it as it is.
void CommitOverLoadedFile(int fd, const std::string& shown);
