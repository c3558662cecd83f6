// The sort keys, taken from the records in file order while they are fresh in the cache, so
// that the ordering never goes back to the records themselves.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "rankit/ordering.h"

uint8_t ArtistLengths[MaxSortRecords];
uint8_t TitleLengths[MaxSortRecords];
uint64_t Items[MaxSortRecords];
// Whether every record noted so far is in order after the one before it. Then no pair of
// the whole file is out of order, so no pass exchanges anything.
bool KeysInOrder = true;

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
bool TakeKeys(int32_t first, int32_t end)
{
    uint64_t* const* columns = Phase.Columns;
    RankItem* rankItems = Phase.RankItems;
    RankItem* rankScratch = Phase.RankScratch;
    DiscRecord* block = Phase.Block;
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
        ArtistLengths[i] = static_cast<uint8_t>(artist);
        TitleLengths[i] = static_cast<uint8_t>(title);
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

// The records of the shared key taking, claimed a part at a time by whoever is there:
// end << 32 | the first record not yet claimed. One word, so that a worker late for one
// taking can only claim parts of the next.
constexpr int32_t KeysPart = 1024;
std::atomic<uint64_t> KeysToClaim{0};
std::atomic<int32_t> KeysNoted{0};  // records
std::atomic<bool> KeysAllInOrder{true};

void TakeKeysJob()
{
    uint64_t claim = KeysToClaim.load(std::memory_order_acquire);
    for (;;) {
        int32_t from = static_cast<int32_t>(claim & 0xffffffffu), end = static_cast<int32_t>(claim >> 32);
        if (from >= end) return;
        int32_t to = std::min(from + KeysPart, end);
        if (!KeysToClaim.compare_exchange_weak(claim, claim - static_cast<uint32_t>(from) + static_cast<uint32_t>(to),
                                               std::memory_order_acq_rel))
            continue;
        if (!TakeKeys(from, to)) KeysAllInOrder.store(false, std::memory_order_relaxed);
        KeysNoted.fetch_add(to - from, std::memory_order_release);
        claim = KeysToClaim.load(std::memory_order_acquire);
    }
}

}  // namespace

int CompareRecords(const DiscRecord& a, const DiscRecord& b)
{
    int c = CompareText(a.Artist, b.Artist);
    return c != 0 ? c : CompareText(a.Title, b.Title);
}

bool RecordGreater(const DiscRecord& a, const DiscRecord& b) { return CompareRecords(a, b) > 0; }

void NoteKeys(int32_t first, int32_t count)
{
    if (first == 0) KeysInOrder = true;
    // Loading has reserved the memory already; another caller gets it here.
    if (!ReserveSortMemory(std::max(NodeCount, first + count))) {
        HeapLow = true;
        return;
    }
    if (!TakeKeys(first, first + count)) KeysInOrder = false;
}

void NoteKeysOnWorkers(int32_t first, int32_t end)
{
    KeysNoted.store(0, std::memory_order_relaxed);
    KeysAllInOrder.store(true, std::memory_order_relaxed);
    KeysToClaim.store(static_cast<uint64_t>(end) << 32 | static_cast<uint32_t>(first), std::memory_order_release);
    ShareOnWorkers(TakeKeysJob);
    // Parts that other threads took may still be being noted.
    while (KeysNoted.load(std::memory_order_acquire) < end - first)
        SpinPause();
    if (!KeysAllInOrder.load(std::memory_order_relaxed)) KeysInOrder = false;
}
