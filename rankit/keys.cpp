// The sort keys, taken from the records in file order while they are fresh in the cache, so
// that the ordering never goes back to the records themselves.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "rankit/ordering.h"
#include "rankit/workers.h"

namespace {

int Used(uint8_t length, int capacity) { return length > capacity ? capacity : length; }

// The first 8 bytes of a text from position from on, zero-padded, as a number whose order
// agrees with the order of the texts whenever the numbers differ.
uint64_t Prefix(const CountedText<64>& text, int from)
{
    int n = std::clamp(Used(text.Length, 64) - from, 0, 8);
    if (n == 0) return 0;
    uint64_t word;
    std::memcpy(&word, text.Chars + from, 8);
    return __builtin_bswap64(word) & (~uint64_t{0} << (64 - 8 * n));
}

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
    uint64_t* const* columns = phase.Columns;
    uint8_t* artistLengths = phase.ArtistLengths;
    uint8_t* titleLengths = phase.TitleLengths;
    RankItem* rankItems = phase.RankItems;
    RankItem* rankScratch = phase.RankScratch;
    DiscRecord* block = phase.Block;
    bool inOrder = true;
    uint64_t before = first > 0 ? Prefix(LoadedRecords[first - 1].Artist, 0) : 0;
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
        // The first word of each text always; the others only where the text reaches them,
        // so that the memory of words no text has is never touched.
        uint64_t here = Prefix(r.Artist, 0);
        columns[0][i] = here;
        rankItems[i] = {here, i};  // the ranking starts from the list in file order
        // Where a sort is to come, its first pass and the rewrite then find their pages
        // there; a file in order does without them.
        if (!inOrder) {
            rankScratch[i] = {};
            if (i < RewriteBlockRecords) block[i].RecNo = 0;
        }
        for (int k = 1; 8 * k < artist; ++k)
            columns[k][i] = Prefix(r.Artist, 8 * k);
        columns[TextWords][i] = Prefix(r.Title, 0);
        for (int k = 1; 8 * k < title; ++k)
            columns[TextWords + k][i] = Prefix(r.Title, 8 * k);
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
