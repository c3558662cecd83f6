// rankit, the sorter of the collection data file: loads ALBRY.DAT into memory, orders it
// by artist and title and writes it back numbered 1 to n. What a run shares lives in one
// record, SortRun, which main owns and hands to each phase; each phase returns its outcome.
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "collection/disc_record.h"

// The memory budget counts a list node of 425 bytes per record: the record and two links.
inline constexpr int32_t NodeSize = 425;
inline constexpr int32_t MemoryMargin = 2048;
inline constexpr int32_t MaxSortRecords = 32767;  // RecNo is 16 bits
inline constexpr int HeapLowExitCode = 8;         // loading stopped short: nothing written

// A record's key as a run of 18 words that compare as numbers in the order of the records:
// the artist's characters zero-padded to 64 bytes in 8 words, its length, then the title
// the same way. (Where one text is a beginning of the other, the padding of the shorter
// ties with or is below the longer's characters, and then its length is the smaller.)
inline constexpr int KeyWords = 18;
inline constexpr int TextWords = 8;
inline constexpr int NextArtistWords = 3, NextWordsTaken = NextArtistWords + 1;
inline constexpr int RewriteBlockRecords = 2048;  // records written at a time, about 850 KB
inline constexpr int32_t ReadBackRecords = 256;   // the most records the mending reads back at once

struct RankItem {
    uint64_t Word;
    int32_t Node;
};

// How a phase ended. Going: the next phase follows.
enum class Ending {
    Going,
    TooSmall,       // fewer than three records: left as it is
    TooMany,        // more records than RecNo can number: left as it is, exit 8
    ShortOfMemory,  // the budget is more than the memory there is: left as it is
    RanOut,         // memory ran out while loading: left as it is, exit 8
    InOrder,        // nothing had to move: left as it is
    Sorted,         // the sorted file is in place
    Failed,         // a runtime error: Error, File, What, SystemError
};

struct Outcome {
    Ending End = Ending::Going;
    int Error = 0;
    std::string File, What;
    int SystemError = 0;
};

inline Outcome Ended(Ending end)
{
    Outcome outcome;
    outcome.End = end;
    return outcome;
}

inline Outcome Failure(int number, const std::string& file, const std::string& what, int systemError = 0)
{
    return {Ending::Failed, number, file, what, systemError};
}

// The working arrays of the phases, for Capacity records, in one reservation: each page of
// fresh memory costs a fault, and the ranking's arrays are done with when the gap passes
// start. The rewrite starts during the ranking, and has memory of its own. A page no phase
// touches costs nothing.
struct PhaseMemory {
    int32_t Capacity = 0;
    void* Reserved = nullptr;
    size_t ReservedBytes = 0;
    // The lengths of each record's texts by node (a length beyond the capacity read as the
    // capacity), and by node rank << 32 | node, the rank being the place of the record's key
    // among all keys (equal keys, equal ranks). The gap passes reorder Items.
    uint8_t* ArtistLengths;
    uint8_t* TitleLengths;
    uint64_t* Items;
    // Ranking. The title's first key word by node (0 past the end of the text; the artist's
    // is the items' word from the start); the next ones, NextWordsTaken a node: the
    // artist's words 1 to 3, then the title's word 1.
    // The words after those are read from the records where a run of records ties on those
    // before, and the ranking leaves the next few of them in the node's row as it goes
    // (rank.cpp).
    uint64_t* TitleWords;
    uint64_t* NextWords;
    RankItem* RankItems;
    RankItem* RankScratch;
    // The sorted list as the ranks alone give it, equal keys in file order; kept for the
    // rewrite.
    int32_t* Ranked;
    // The gap passes, with room to order one chain of all records; then the sorted order.
    uint64_t* ChainItems;
    uint64_t* ChainScratch;
    int32_t* Order;
    // The rewrite: the block of records on its way to the file, and the records read back
    // where equal keys are mended.
    DiscRecord* Block;
    DiscRecord* ReadBack;
};

// The threads a phase shares its work with (rankit/workers.cpp): each phase starts them on a
// job and joins them. Entry is generation << 32 | open << 31 | the workers that came << 16 |
// the workers done; a worker comes only while the generation it was woken for is open, and
// the phase closes it when its own thread is done, so that a worker that comes late is not
// waited for.
struct SortRun;
using WorkerJob = void (*)(SortRun& run);
struct WorkerPool {
    int Threads = 1;  // the calling thread included
    std::atomic<WorkerJob> Job{nullptr};
    std::atomic<uint32_t> Posted{0};  // the newest generation: the idle workers wait on it
    std::atomic<uint64_t> Entry{0};
};

// What the threads of a shared phase hand each other.
struct Sharing {
    // Key taking: the next record to claim, and the end.
    std::atomic<int32_t> KeysNext{0};
    int32_t KeysEnd = 0;
    std::atomic<bool> KeysInOrder{true};
    // Ranking: parts listed for any thread to take; Progress counts each listing and each
    // part done, and is what a thread with nothing to take waits on.
    struct RankPart {
        int32_t First, Size;
        int Word;     // the items share the words before it
        bool Loaded;  // their Word holds it
    };
    static constexpr int MaxParts = MaxSortRecords / 256 + 1;  // listed parts never overlap
    std::mutex PartsLock;
    RankPart Parts[MaxParts];
    std::atomic<int> PartCount{0};      // changed under the lock; looked at without it
    std::atomic<int32_t> PartsLeft{0};  // listed or being ranked
    std::atomic<uint32_t> Progress{0};
    bool PlaceRanked = false;  // whether Phase.Ranked is made, for a rewrite during the ranking
    // The places ranked, by block of the rewrite.
    static constexpr int32_t Blocks = (MaxSortRecords + RewriteBlockRecords - 1) / RewriteBlockRecords;
    std::atomic<int32_t> RankedInBlock[Blocks];
    int32_t RankedCount = 0;
    // The gap passes, taken by the first thread through with the ranking.
    std::atomic<bool> PassesTaken{false}, PassesDone{false};
    // The old file's release, taken by one thread.
    std::atomic<bool> ReleaseTaken{false};
};

struct SortRun {
    // The data file: its name (found by main before the lock), where a replacement goes (a
    // link's target), and its state when it was mapped: a rewrite goes ahead only over it.
    std::string Name;
    std::string Target;
    struct stat Loaded {};
    int64_t FileRecords = 0;
    // The records, read in place from a mapping of the file (record 1 alone, read before
    // the budget is known, from First). Ordering never moves them: it computes SortedOrder,
    // the record for each position of the sorted file.
    const DiscRecord* Records = nullptr;
    DiscRecord First{};
    int32_t NodeCount = 0;
    bool HeapLow = false;
    int64_t MemoryNeed = 0;
    int32_t FreeBytes = 0;  // the free memory shown
    // Whether every record noted so far is in order after the one before it. Then no pair of
    // the whole file is out of order, so no pass exchanges anything.
    bool KeysInOrder = true;
    int32_t SwapCount = 0;
    const int32_t* SortedOrder = nullptr;
    PhaseMemory Phase;
    // The new file: the records gathered so far, those of them not yet written, the bytes
    // written, and the one working buffer each record goes out through (starts zeroed).
    int NewFd = -1;
    rlim_t SizeLimit = RLIM_INFINITY;  // the file-size limit, asked for once when it is made
    int32_t Placed = 0, InBlock = 0;
    off_t Written = 0;
    DiscRecord Work{};
    int Released = -1;  // the loaded file, held open for its release
    bool SortShown = false;
    long long LastProgress = -1;  // ms
    WorkerPool Pool;
    Sharing Shared;
};

// The phases, in the order main runs them; the first loads the file run.Name names.
Outcome LoadRecords(SortRun& run);
// The sort and the rewrite, the file's first part written while the gap passes run.
Outcome SortAndRewrite(SortRun& run);
// Done with the records: the mapping goes (also where a phase failed).
void UnmapRecords(SortRun& run);
// The loaded file opened again for its release, before it is replaced (-1 where it cannot
// be); the release: the mapping goes, and so do the old file's pages in the cache.
int HoldLoadedFile(const SortRun& run);
void ReleaseLoadedFile(SortRun& run, int held);
// Whether the file was cut short while it was mapped: nothing of such a load is written.
bool LoadCutShort();

// Console output (rankit's plain screen): buffered, flushed at progress points and exit.
void ClearScreen();
void GotoXY(int col, int row);
void WriteText(const std::string& text);
void WriteNumber(int64_t number);
void EndLine();
void ClearToLineEnd();
void FlushConsole();
// True at most every 50 ms: when a progress figure is worth writing again.
bool ProgressDue(SortRun& run);
