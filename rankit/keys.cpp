// The sort keys, taken from the records in file order while they are fresh in the cache:
// the lengths and the first word of each text, which decide most places, and the next few
// words, which decide most of the rest (in the ranking a record's first look at them in the
// mapping costs more than all its later ones). The ranking reads the words after those from
// the records, for the runs of records that tie before them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "rankit/ordering.h"
#include "rankit/workers.h"

namespace {

int Used(uint8_t length, int capacity) { return length > capacity ? capacity : length; }

int CompareText(const CountedText<64>& a, const CountedText<64>& b)
{
    int la = Used(a.Length, 64), lb = Used(b.Length, 64);
    int c = std::memcmp(a.Chars, b.Chars, static_cast<size_t>(std::min(la, lb)));
    if (c != 0) return c;
    return la - lb;
}

// Notes the keys of records [first, end); true when each is in order after the one before
// it (the one before first included).
bool TakeKeys(SortRun& run, int32_t first, int32_t end)
{
    const DiscRecord* LoadedRecords = run.Records;
    PhaseMemory& phase = run.Phase;
    uint64_t* titleWords = phase.TitleWords;
    uint64_t* nextWords = phase.NextWords;
    uint8_t* artistLengths = phase.ArtistLengths;
    uint8_t* titleLengths = phase.TitleLengths;
    RankItem* rankItems = phase.RankItems;
    RankItem* rankScratch = phase.RankScratch;
    DiscRecord* block = phase.Block;
    bool inOrder = true;
    uint64_t before = first > 0 ? KeyWord(LoadedRecords[first - 1].Artist, 0) : 0;
    for (int32_t i = first; i < end; ++i) {
        // The records of a few on are asked for early: each is met once.
        if (i + 4 < end) {
            const char* ahead = reinterpret_cast<const char*>(&LoadedRecords[i + 4]);
            for (size_t line = 0; line < offsetof(DiscRecord, MediaType); line += 64)
                __builtin_prefetch(ahead + line);
        }
        const DiscRecord& r = LoadedRecords[i];
        int artist = Used(r.Artist.Length, 64), title = Used(r.Title.Length, 64);
        artistLengths[i] = static_cast<uint8_t>(artist);
        titleLengths[i] = static_cast<uint8_t>(title);
        uint64_t here = KeyWord(r.Artist, 0);
        rankItems[i] = {here, i};  // the ranking starts from the list in file order
        // Where a sort is to come, its first pass and the rewrite then find their pages
        // there; a file in order does without them.
        if (!inOrder) {
            rankScratch[i] = {};
            if (i < RewriteBlockRecords) block[i].RecNo = 0;
        }
        titleWords[i] = KeyWord(r.Title, 0);
        uint64_t* next = nextWords + NextWordsTaken * i;
        for (int w = 1; w <= NextArtistWords; ++w)
            next[w - 1] = KeyWord(r.Artist, 8 * w);
        next[NextArtistWords] = KeyWord(r.Title, 8);
        // The first words decide most pairs; the texts only where they tie.
        if (i > 0 && inOrder && (before != here ? before > here : CompareRecords(LoadedRecords[i - 1], r) > 0))
            inOrder = false;
        before = here;
    }
    return inOrder;
}

// The shared key taking: parts claimed in turn by whoever is there.
constexpr int32_t KeysPart = 1024;

void TakeKeysJob(SortRun& run)
{
    Sharing& shared = run.Shared;
    for (;;) {
        int32_t from = shared.KeysNext.fetch_add(KeysPart, std::memory_order_relaxed);
        if (from >= shared.KeysEnd) return;
        if (!TakeKeys(run, from, std::min(from + KeysPart, shared.KeysEnd)))
            shared.KeysInOrder.store(false, std::memory_order_relaxed);
    }
}

}  // namespace

int CompareRecords(const DiscRecord& a, const DiscRecord& b)
{
    int c = CompareText(a.Artist, b.Artist);
    return c != 0 ? c : CompareText(a.Title, b.Title);
}

void NoteKeys(SortRun& run, int32_t first, int32_t count)
{
    if (first == 0) run.KeysInOrder = true;
    if (!TakeKeys(run, first, first + count)) run.KeysInOrder = false;
}

void NoteKeysOnWorkers(SortRun& run, int32_t first, int32_t end)
{
    Sharing& shared = run.Shared;
    shared.KeysEnd = end;
    shared.KeysInOrder.store(true, std::memory_order_relaxed);
    shared.KeysNext.store(first, std::memory_order_relaxed);
    ShareOnWorkers(run, TakeKeysJob);
    if (!shared.KeysInOrder.load(std::memory_order_relaxed)) run.KeysInOrder = false;
}
