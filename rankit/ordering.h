// The parts of the ordering: the keys taken while loading, the ranks, the gap passes, and
// the working memory they share.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "collection/disc_record.h"
#include "rankit/rankit.h"

// Makes run.Phase room for records records (at least); false when there is no memory for it.
bool ReserveSortMemory(SortRun& run, int32_t records);

int CompareRecords(const DiscRecord& a, const DiscRecord& b);
// The 8 bytes of a text from position from on, zero-padded (0 at or past its end), as a
// number whose order agrees with the order of the texts whenever the numbers differ; of
// the characters of a text and its length (at most 64), or of a counted text.
inline uint64_t KeyWordOf(const char* chars, int length, int from)
{
    // The n bytes of the text, kept without a branch (two shifts, as one of 64 is undefined).
    int n = std::clamp(length - from, 0, 8);
    uint64_t word;
    std::memcpy(&word, chars + from, 8);
    return __builtin_bswap64(word) & ~(~uint64_t{0} >> (4 * n) >> (4 * n));
}
inline uint64_t KeyWord(const CountedText<64>& text, int from)
{
    return KeyWordOf(text.Chars, text.Length > 64 ? 64 : text.Length, from);
}
// Takes the sort keys of records [first, first + count) while they are fresh in the cache,
// and notes whether each is in order after the one before it. Called in file order from 0,
// with the memory reserved.
void NoteKeys(SortRun& run, int32_t first, int32_t count);
// The same for records [first, end), the workers each taking a part of them.
void NoteKeysOnWorkers(SortRun& run, int32_t first, int32_t end);

// Ranks records [0, count), whose keys are noted: fills Items, and Phase.Ranked when the
// ranking is shared.
void RankRecords(SortRun& run, int32_t count);
// The same in steps, with workers: the ranking listed for any thread to take part in; one
// part of it ranked here (false when none was there to take); taking part until all of it
// is done; whether places [0, end) are ranked.
void ListRanking(SortRun& run, int32_t count);
bool HelpRanking(SortRun& run);
void RankToTheEnd(SortRun& run);
bool RankedUpTo(SortRun& run, int32_t end);

// The gap passes over (rank << 32 | node) pairs, with run's memory reserved for count
// records; returns the number of exchanges, shown on the way where asked.
int32_t GapSortRanks(SortRun& run, uint64_t* items, int32_t count, bool showProgress);
// The items Phase.ChainItems holds beyond one a record: the gap passes lay out the chains of
// a gap there one after another, each after a few empty places.
inline constexpr int32_t ChainRoom = 576;
// Shows the exchanges so far (SwapCount).
void ShowSwapCount(const SortRun& run);

// The sort in steps: the screen (InOrder when the keys are in order); then, once ranked,
// the gap passes and the sorted order; the count of exchanges on the screen (InOrder when
// there were none).
Ending BeginSort(SortRun& run);
void EndSort(SortRun& run);
Ending ShowSortResult(SortRun& run);
