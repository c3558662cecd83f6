// What the parts of the ordering share: the keys taken while loading, the ranks, and the
// working memory of the phases.
#pragma once
#include <cstdint>

#include "collection/disc_record.h"
#include "rankit/rankit.h"
#include "rankit/workers.h"

// A record's key as a run of 18 words that compare as numbers in the order of the records:
// the artist's characters zero-padded to 64 bytes in 8 words, its length, then the title
// the same way. (Where one text is a beginning of the other, the padding of the shorter
// ties with or is below the longer's characters, and then its length is the smaller.)
inline constexpr int KeyWords = 18;
inline constexpr int TextWords = 8;

// The lengths of each record's texts (a length beyond the capacity read as the capacity),
// by node, that is by place in the file.
extern uint8_t ArtistLengths[MaxSortRecords];
extern uint8_t TitleLengths[MaxSortRecords];

// By node: rank << 32 | node, the rank being the place of the record's key among all keys
// (equal keys, equal ranks). The gap passes reorder this array.
extern uint64_t Items[MaxSortRecords];

struct RankItem {
    uint64_t Word;
    int32_t Node;
};

inline constexpr int RewriteBlockRecords = 2048;  // records written at a time, about 850 KB

// The working arrays of the phases, for Capacity records. The phases share one reservation:
// each page of fresh memory costs a fault, and the ranking's arrays are done with when the
// gap passes start. The rewrite starts during the ranking, and has memory of its own. A
// page no phase touches costs nothing.
struct PhaseMemory {
    int32_t Capacity = 0;
    // Ranking. The key words by node, column by column: words 0 to 7 of the artist, then of
    // the title. A word at or past the end of its text is not stored; it reads as 0.
    uint64_t* Columns[2 * TextWords];
    RankItem* RankItems;
    RankItem* RankScratch;
    // The sorted list as the ranks alone give it, equal keys in file order; kept for the
    // rewrite.
    int32_t* Ranked;
    // The gap passes, with room to order one chain of all records; then the sorted order.
    uint64_t* ChainItems;
    uint64_t* ChainScratch;
    int32_t* Order;
    // The rewrite: the block of records on its way to the file.
    DiscRecord* Block;
};
extern PhaseMemory Phase;
// Makes Phase room for records records (at least); false when there is no memory for it.
bool ReserveSortMemory(int32_t records);

int CompareRecords(const DiscRecord& a, const DiscRecord& b);
// Notes the keys of records [first, end), the workers each taking a part of them.
void NoteKeysOnWorkers(int32_t first, int32_t end);
extern bool KeysInOrder;
// Ranks records [0, count), whose keys are noted: fills Items, and Phase.Ranked when the
// ranking is shared.
void RankRecords(int32_t count);
// The same in steps, with workers: the ranking listed for any thread to take part in; one
// part of it ranked here (false when none was there to take); taking part until all of it
// is done; whether places [0, end) are ranked.
void ListRanking(int32_t count);
bool HelpRanking();
void RankToTheEnd();
bool RankedUpTo(int32_t end);
// Shows the exchanges so far (SwapCount).
void ShowSwapCount();

// SortRecords in steps: the screen (ends the program when the keys are in order); then, once
// ranked, the gap passes and the sorted order; the count of exchanges on the screen.
void BeginSort();
void EndSort();
void ShowSortResult();
// The sort and the rewrite, the file's first part written while the gap passes run.
void SortAndRewrite();
