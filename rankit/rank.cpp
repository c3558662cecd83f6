// Ranking: a radix sort on the first word, then each run of records that share their
// words so far ordered by the next word, until the runs are single records or the keys are
// used up. A word that a whole run shares costs one look per record, so long beginnings in
// common are cheap. A record's rank is the place in the sorted list where its run of equal
// keys starts, so that parts of the list can be ranked on their own, by any worker.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "rankit/ordering.h"

namespace {

RankItem* RankItems = nullptr;  // Phase's, while ranking
RankItem* RankScratch = nullptr;
bool PlaceRanked = false;  // whether Phase.Ranked is made, for a rewrite during the ranking

// Ranks a run of equal keys; in a shared ranking, also puts it in Phase.Ranked in file order.
void GiveRank(RankItem* run, int32_t size)
{
    int32_t place = static_cast<int32_t>(run - RankItems);
    uint64_t rank = static_cast<uint64_t>(place) << 32;
    if (!PlaceRanked) {
        for (int32_t t = 0; t < size; ++t)
            Items[run[t].Node] = rank | static_cast<uint32_t>(run[t].Node);
        return;
    }
    if (size > 1) std::sort(run, run + size, [](const RankItem& a, const RankItem& b) { return a.Node < b.Node; });
    int32_t* ranked = Phase.Ranked + place;
    for (int32_t t = 0; t < size; ++t) {
        int32_t node = run[t].Node;
        Items[node] = rank | static_cast<uint32_t>(node);
        ranked[t] = node;
    }
}

// The place of the highest byte in which the words of items[0, size) differ, or -1 where
// they are all equal.
int DifferingByte(const RankItem* items, int32_t size)
{
    uint64_t differ = 0;
    for (int32_t t = 1; t < size; ++t)
        differ |= items[t].Word ^ items[0].Word;
    return differ == 0 ? -1 : (63 - std::countl_zero(differ)) & ~7;
}

// One radix pass over items[0, size) (a part of RankItems) on the byte at shift, through the
// same part of RankScratch. sizes gets the number of items of each byte value.
void SortByByte(RankItem* items, int32_t size, int shift, int32_t (&sizes)[256])
{
    int32_t place[256] = {};
    for (int32_t t = 0; t < size; ++t)
        ++place[(items[t].Word >> shift) & 255];
    int32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        sizes[b] = place[b];
        place[b] = sum;
        sum += sizes[b];
    }
    RankItem* to = RankScratch + (items - RankItems);
    for (int32_t t = 0; t < size; ++t)
        to[place[(items[t].Word >> shift) & 255]++] = items[t];
    std::memcpy(items, to, sizeof(RankItem) * static_cast<size_t>(size));
}

// Orders items[0, size) by their words, the order of equal words being of no account: a
// radix sort from the highest byte in which the words differ, each part of equal bytes
// then ordered on its own by the bytes below. So a byte costs a pass only over words that
// agree above it, and only where they differ in it. A short part is sorted by comparison.
void SortByWord(RankItem* items, int32_t size)
{
    if (size < 64) {
        std::sort(items, items + size, [](const RankItem& a, const RankItem& b) { return a.Word < b.Word; });
        return;
    }
    int shift = DifferingByte(items, size);
    if (shift < 0) return;
    int32_t sizes[256];
    SortByByte(items, size, shift, sizes);
    if (shift == 0) return;
    for (int32_t b = 0, at = 0; b < 256; at += sizes[b++]) {
        if (sizes[b] > 1) SortByWord(items + at, sizes[b]);
    }
}

void RankRuns(RankItem* items, int32_t size, int k);

// items[0, size) are in order of word k - 1 and those before it: each run of equal words
// is ranked in turn.
void RankEqualRuns(RankItem* items, int32_t size, int k)
{
    for (int32_t lo = 0; lo < size;) {
        int32_t hi = lo + 1;
        while (hi < size && items[hi].Word == items[lo].Word)
            ++hi;
        if (hi - lo == 1 || k == KeyWords)
            GiveRank(items + lo, hi - lo);
        else
            RankRuns(items + lo, hi - lo, k);
        lo = hi;
    }
}

// The longest text of a run, for the artist (k < 9) or the title.
int LongestText(const RankItem* items, int32_t size, int k)
{
    const uint8_t* lengths = k <= TextWords ? ArtistLengths : TitleLengths;
    int longest = 0;
    for (int32_t t = 0; t < size; ++t)
        longest = std::max<int>(longest, lengths[items[t].Node]);
    return longest;
}

// The next word worth looking at from k on: past the end of every text of the run its
// words are all 0, and the length decides.
int NextWord(const RankItem* items, int32_t size, int k)
{
    if (k == 2 && LongestText(items, size, k) <= 16) return TextWords;
    if (k == TextWords + 2 && LongestText(items, size, k) <= 8) return KeyWords - 1;
    return k;
}

// Puts word k of each item in place; true when they all have the same.
bool LoadWord(RankItem* items, int32_t size, int k)
{
    uint64_t differ = 0;
    if (k == TextWords || k == KeyWords - 1) {
        const uint8_t* lengths = k == TextWords ? ArtistLengths : TitleLengths;
        for (int32_t t = 0; t < size; ++t) {
            items[t].Word = lengths[items[t].Node];
            differ |= items[t].Word ^ items[0].Word;
        }
        return differ == 0;
    }
    // A word at or past the end of its text reads as 0, whatever its column holds.
    int w = k < TextWords ? k : k - TextWords - 1;
    const uint64_t* column = Phase.Columns[k < TextWords ? w : TextWords + w];
    const uint8_t* lengths = k < TextWords ? ArtistLengths : TitleLengths;
    int below = w == 0 ? -1 : 8 * w;
    for (int32_t t = 0; t < size; ++t) {
        int32_t node = items[t].Node;
        uint64_t keep = lengths[node] > below ? ~uint64_t{0} : 0;
        items[t].Word = column[node] & keep;
        differ |= items[t].Word ^ items[0].Word;
    }
    return differ == 0;
}

// items[0, size) share their words before k.
void RankRuns(RankItem* items, int32_t size, int k)
{
    for (; k < KeyWords; ++k) {
        k = NextWord(items, size, k);
        if (LoadWord(items, size, k)) continue;
        SortByWord(items, size);
        RankEqualRuns(items, size, k + 1);
        return;
    }
    GiveRank(items, size);  // equal keys
}

// Ranking shared among the workers: a large part is split by one radix pass and its pieces
// put on a list that every worker takes parts from; a small part is ranked at once.
constexpr int32_t SplitSize = 2048;
constexpr int32_t ShareSize = 256;
constexpr int MaxParts = MaxSortRecords / ShareSize + 1;  // listed parts never overlap

struct RankPart {
    int32_t First, Size;
    int Word;     // the items share the words before it
    bool Loaded;  // their Word holds it
};

// The places ranked, by block of the rewrite, so that the rewrite can start on the first
// blocks while the ranking goes on.
constexpr int32_t Blocks = (MaxSortRecords + RewriteBlockRecords - 1) / RewriteBlockRecords;
std::atomic<int32_t> RankedInBlock[Blocks];
int32_t RankedCount = 0;  // the records being ranked

void Credit(int32_t first, int32_t size)
{
    while (size > 0) {
        int32_t block = first / RewriteBlockRecords;
        int32_t n = std::min(size, (block + 1) * RewriteBlockRecords - first);
        RankedInBlock[block].fetch_add(n, std::memory_order_release);
        first += n;
        size -= n;
    }
}

std::mutex PartsLock;
RankPart Parts[MaxParts];
std::atomic<int> PartCount{0};  // changed under the lock; looked at without it
std::atomic<int32_t> PartsLeft{0};  // listed or being ranked

void ListPart(const RankPart& part)
{
    PartsLeft.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(PartsLock);
    int count = PartCount.load(std::memory_order_relaxed);
    Parts[count] = part;
    PartCount.store(count + 1, std::memory_order_relaxed);
}

bool TakePart(RankPart& part)
{
    // A worker waiting for parts does not take the lock from one that lists them.
    if (PartCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> hold(PartsLock);
    int count = PartCount.load(std::memory_order_relaxed);
    if (count == 0) return false;
    part = Parts[count - 1];
    PartCount.store(count - 1, std::memory_order_relaxed);
    return true;
}

// Ranks a part, or lists pieces of it for any worker to take; credits what it ranks.
void Rank(RankPart part)
{
    RankItem* items = RankItems + part.First;
    int32_t size = part.Size;
    int k = part.Word;
    if (size < SplitSize) {
        if (!part.Loaded) {
            RankRuns(items, size, k);
        } else {
            SortByWord(items, size);
            RankEqualRuns(items, size, k + 1);
        }
        Credit(part.First, size);
        return;
    }
    int shift = part.Loaded ? DifferingByte(items, size) : -1;
    while (shift < 0) {
        if (part.Loaded) ++k;
        if (k == KeyWords) {
            GiveRank(items, size);  // equal keys
            Credit(part.First, size);
            return;
        }
        k = NextWord(items, size, k);
        part.Loaded = true;
        if (!LoadWord(items, size, k)) shift = DifferingByte(items, size);
    }
    int32_t sizes[256], starts[256];
    SortByByte(items, size, shift, sizes);
    for (int32_t b = 0, at = 0; b < 256; at += sizes[b++])
        starts[b] = at;
    // A piece that agrees in the whole word goes on to the next one.
    int word = shift == 0 ? k + 1 : k;
    auto listed = [&](int32_t b) { return sizes[b] >= ShareSize && word < KeyWords; };
    // The large pieces are listed the last first: the list is taken from its end, and the
    // rewrite waits for the first places.
    for (int32_t b = 255; b >= 0; --b) {
        if (listed(b)) ListPart({part.First + starts[b], sizes[b], word, shift != 0});
    }
    for (int32_t b = 0; b < 256; ++b) {
        if (sizes[b] == 0 || listed(b)) continue;
        RankPart piece{part.First + starts[b], sizes[b], word, shift != 0};
        if (piece.Size == 1 || piece.Word == KeyWords) {
            GiveRank(items + starts[b], piece.Size);
            Credit(piece.First, piece.Size);
        } else {
            Rank(piece);
        }
    }
}


// The lists of Phase, set only where they change: a worker late for the last ranking may
// be reading them.
void UsePhaseLists()
{
    if (RankItems != Phase.RankItems) RankItems = Phase.RankItems;
    if (RankScratch != Phase.RankScratch) RankScratch = Phase.RankScratch;
}

}  // namespace

void RankRecords(int32_t count)
{
    if (WorkerCount() == 1 || count < SplitSize) {
        UsePhaseLists();
        if (PlaceRanked) PlaceRanked = false;
        SortByWord(RankItems, count);
        RankEqualRuns(RankItems, count, 1);
        return;
    }
    ListRanking(count);
    ShareOnWorkers(RankToTheEnd);
}

void ListRanking(int32_t count)
{
    if (!PlaceRanked) PlaceRanked = true;
    UsePhaseLists();
    for (std::atomic<int32_t>& ranked : RankedInBlock)
        ranked.store(0, std::memory_order_relaxed);
    RankedCount = count;
    ListPart({0, count, 0, true});
}

// Takes and ranks one listed part; false when none is listed.
bool HelpRanking()
{
    RankPart part;
    if (!TakePart(part)) return false;
    Rank(part);
    PartsLeft.fetch_sub(1, std::memory_order_release);
    return true;
}

void RankToTheEnd()
{
    for (;;) {
        if (HelpRanking()) continue;
        if (PartsLeft.load(std::memory_order_acquire) == 0) return;
        SpinPause();
    }
}

bool RankedUpTo(int32_t end)
{
    if (end <= 0) return true;
    for (int32_t block = 0; block <= (end - 1) / RewriteBlockRecords; ++block) {
        int32_t places = std::min(RewriteBlockRecords, RankedCount - block * RewriteBlockRecords);
        if (RankedInBlock[block].load(std::memory_order_acquire) < places) return false;
    }
    return true;
}
