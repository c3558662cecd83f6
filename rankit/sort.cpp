// Ordering by artist, then title. The exchange rule is the gap halving one: each pass
// compares every node with the one gap places after it and exchanges the pair only when
// it is out of order; a pass that exchanged is repeated with the same gap.
//
// The run is carried out on integers: every record gets the rank of its key among all keys
// (equal keys, equal ranks), and the gap passes then move (rank, node) pairs.
// Comparing ranks gives exactly the answers of comparing the records, so the exchanges, their
// count and the final place of equal records are the same as when moving whole records.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "rankit/rankit.h"

int32_t* SortedOrder = nullptr;  // points into Order once sorted
int32_t SwapCount = 0;

namespace {

int Used(uint8_t length) { return length > 64 ? 64 : length; }

// Counted strings compare by their characters as unsigned bytes; a beginning is smaller.
int CompareText(const CountedText<64>& a, const CountedText<64>& b)
{
    int la = Used(a.Length), lb = Used(b.Length);
    int c = std::memcmp(a.Chars, b.Chars, static_cast<size_t>(std::min(la, lb)));
    if (c != 0) return c;
    return la - lb;
}

int CompareRecords(const DiscRecord& a, const DiscRecord& b)
{
    int c = CompareText(a.Artist, b.Artist);
    return c != 0 ? c : CompareText(a.Title, b.Title);
}

// The first 8 bytes of a text from position from on, zero-padded, as a number whose order
// agrees with the order of the texts whenever the numbers differ.
uint64_t Prefix(const CountedText<64>& text, int from)
{
    int n = std::clamp(Used(text.Length) - from, 0, 8);
    if (n == 0) return 0;
    uint64_t word;
    std::memcpy(&word, text.Chars + from, 8);
    return __builtin_bswap64(word) & (~uint64_t{0} << (64 - 8 * n));
}

// A record's key as a run of 18 words that compare as numbers in the order of the records:
// the artist's characters zero-padded to 64 bytes in 8 words, its length, then the title
// the same way. (Where one text is a beginning of the other, the padding of the shorter
// ties with or is below the longer's characters, and then its length is the smaller.)
constexpr int KeyWords = 18;

// Working arrays of a fixed size: they are part of the program from its start, so that
// the memory budget measured at loading already leaves them out and no later
// allocation can fail.
//
// The words of the keys that tell most records apart, and the lengths, taken while loading
// in file order: ordering then looks at a record itself only where these tie.
uint64_t ArtistWords[2][MaxSortRecords];
uint64_t TitleWords[MaxSortRecords];
uint8_t ArtistLengths[MaxSortRecords];
uint8_t TitleLengths[MaxSortRecords];

uint64_t KeyWord(int32_t node, int k)
{
    if (k < 2) return ArtistWords[k][node];
    if (k < 8) return ArtistLengths[node] <= 8 * k ? 0 : Prefix(LoadedRecords[node].Artist, 8 * k);
    if (k == 8) return ArtistLengths[node];
    if (k == 9) return TitleWords[node];
    if (k < 17) return TitleLengths[node] <= 8 * (k - 9) ? 0 : Prefix(LoadedRecords[node].Title, 8 * (k - 9));
    return TitleLengths[node];
}

uint64_t Items[MaxSortRecords];
// Whether every record noted so far is in order after the one before it. Then no pair of
// the whole file is out of order, so no pass exchanges anything.
bool KeysInOrder = true;

[[noreturn]] void EndInOrder()
{
    GotoXY(1, 5);
    WriteText("File doesn't need to be sorted, exiting");
    EndLine();
    GotoXY(1, 9);
    EndProgram(0);
}

// Ranking: a radix sort on the first word, then each run of records that share their
// words so far ordered by the next word, until the runs are single records or the keys are
// used up. A word that a whole run shares costs one look per record, so long beginnings in
// common are cheap, and no comparison ever goes back to the texts.
struct RankItem {
    uint64_t Word;
    int32_t Node;
};

// The working arrays of the phases that follow one another share one piece of memory: each
// page of fresh memory costs a fault, and each phase is done with its arrays when the next
// one starts.
union PhaseArrays {
    struct {
        RankItem Items[MaxSortRecords], Scratch[MaxSortRecords];
    } Ranking;
    struct {
        uint64_t Items[MaxSortRecords], Scratch[MaxSortRecords];
    } Chains;
    struct {
        int32_t Order[MaxSortRecords];
        DiscRecord Block[BlockRecords];
    } Rewriting;
};
PhaseArrays Phase;
RankItem* const RankItems = Phase.Ranking.Items;
RankItem* const RankScratch = Phase.Ranking.Scratch;
uint64_t NextRank = 0;

// Orders items[0, size) (a part of RankItems) by their words, the order of equal words
// being of no account: a radix sort from the highest byte in which the words differ, each
// part of equal bytes then ordered on its own by the bytes below, through the same part of
// RankScratch. So a byte costs a pass only over words that agree above it, and only where
// they differ in it. A short part is sorted by comparison.
void SortByWord(RankItem* items, int32_t size)
{
    if (size < 64) {
        std::sort(items, items + size, [](const RankItem& a, const RankItem& b) { return a.Word < b.Word; });
        return;
    }
    uint64_t differ = 0;
    for (int32_t t = 1; t < size; ++t)
        differ |= items[t].Word ^ items[0].Word;
    if (differ == 0) return;
    int shift = (63 - std::countl_zero(differ)) & ~7;
    int32_t place[256] = {};
    for (int32_t t = 0; t < size; ++t)
        ++place[(items[t].Word >> shift) & 255];
    int32_t sizes[256];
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
    if (shift == 0) return;
    for (int32_t b = 0, at = 0; b < 256; at += sizes[b++]) {
        if (sizes[b] > 1) SortByWord(items + at, sizes[b]);
    }
}

void GiveRank(const RankItem* run, int32_t size)
{
    for (int32_t t = 0; t < size; ++t) {
        int32_t node = run[t].Node;
        Items[node] = (NextRank << 32) | static_cast<uint32_t>(node);
    }
    ++NextRank;
}

void RankRuns(RankItem* items, int32_t size, int k);

// items[0, size) are in order of word k - 1 and those before it: each run of equal words
// is ranked in turn, from the smallest.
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
    const uint8_t* lengths = k < 9 ? ArtistLengths : TitleLengths;
    int longest = 0;
    for (int32_t t = 0; t < size; ++t)
        longest = std::max<int>(longest, lengths[items[t].Node]);
    return longest;
}

// items[0, size) share their words before k.
void RankRuns(RankItem* items, int32_t size, int k)
{
    for (; k < KeyWords; ++k) {
        // Past the end of every text of the run its words are all 0: on to the length.
        if (k == 2 && LongestText(items, size, k) <= 16) k = 8;
        if (k == 10 && LongestText(items, size, k) <= 8) k = 17;
        bool same = true;
        // Words past the first ones come from the records, met out of file order: ask for
        // those a few items on early.
        bool fromRecords = (k >= 2 && k < 8) || (k >= 10 && k < 17);
        size_t offset =
            k < 9 ? offsetof(DiscRecord, Artist) + 1 + 8 * k : offsetof(DiscRecord, Title) + 1 + 8 * (k - 9);
        for (int32_t t = 0; t < size; ++t) {
            if (fromRecords && t + 8 < size)
                __builtin_prefetch(reinterpret_cast<const char*>(&LoadedRecords[items[t + 8].Node]) + offset);
            items[t].Word = KeyWord(items[t].Node, k);
            same = same && items[t].Word == items[0].Word;
        }
        if (same) continue;
        SortByWord(items, size);
        RankEqualRuns(items, size, k + 1);
        return;
    }
    GiveRank(items, size);  // equal keys
}

void RankRecords(int32_t count)
{
    for (int32_t k = 0; k < count; ++k)
        RankItems[k] = {ArtistWords[0][k], k};
    SortByWord(RankItems, count);
    NextRank = 0;
    RankEqualRuns(RankItems, count, 1);
}

void ShowSwapCount()
{
    GotoXY(10, 4);
    WriteNumber(SwapCount);
    FlushConsole();
}

}  // namespace

void NoteKeys(int32_t first, int32_t count)
{
    if (first == 0) KeysInOrder = true;
    const int32_t end = first + count;
    for (int32_t i = first; i < end; ++i) {
        // The keys of a record a few on are asked for early: each record is met once.
        if (i + 8 < end) {
            const char* ahead = reinterpret_cast<const char*>(&LoadedRecords[i + 8]);
            __builtin_prefetch(ahead + offsetof(DiscRecord, Title));
            __builtin_prefetch(ahead + offsetof(DiscRecord, Artist) + 16);
        }
        const DiscRecord& r = LoadedRecords[i];
        ArtistWords[0][i] = Prefix(r.Artist, 0);
        ArtistWords[1][i] = Prefix(r.Artist, 8);
        TitleWords[i] = Prefix(r.Title, 0);
        ArtistLengths[i] = static_cast<uint8_t>(Used(r.Artist.Length));
        TitleLengths[i] = static_cast<uint8_t>(Used(r.Title.Length));
        if (i == 0 || !KeysInOrder) continue;
        // The first words decide most pairs; the texts only where they tie.
        uint64_t before = ArtistWords[0][i - 1], here = ArtistWords[0][i];
        if (before != here ? before > here : CompareRecords(LoadedRecords[i - 1], r) > 0) KeysInOrder = false;
    }
}

DiscRecord* RewriteBlock() { return Phase.Rewriting.Block; }

bool RecordGreater(const DiscRecord& a, const DiscRecord& b) { return CompareRecords(a, b) > 0; }

namespace {

uint64_t* const ChainItems = Phase.Chains.Items;
uint64_t* const ChainScratch = Phase.Chains.Scratch;

constexpr int32_t RunLength = 8;

// Orders a[0..m) by rank as the repeated exchange passes do: they end when no neighbour
// pair is out of order, exchanging only out-of-order pairs, so the result is the stable
// order and the number of exchanges is the number of out-of-order pairs (inversions).
int64_t SortChain(uint64_t* a, uint64_t* scratch, int32_t m)
{
    int64_t inversions = 0;
    for (int32_t lo = 0; lo < m; lo += RunLength) {
        int32_t hi = std::min(lo + RunLength, m);
        for (int32_t i = lo + 1; i < hi; ++i) {
            uint64_t item = a[i];
            int32_t j = i;
            while (j > lo && (a[j - 1] >> 32) > (item >> 32)) {
                a[j] = a[j - 1];
                --j;
            }
            inversions += i - j;
            a[j] = item;
        }
    }
    uint64_t* from = a;
    uint64_t* to = scratch;
    for (int32_t width = RunLength; width < m; width *= 2) {
        for (int32_t lo = 0; lo < m; lo += 2 * width) {
            int32_t mid = std::min(lo + width, m), hi = std::min(lo + 2 * width, m);
            int32_t i = lo, j = mid, k = lo;
            if (mid < hi && (from[mid - 1] >> 32) <= (from[mid] >> 32)) {
                // Already in order: nothing to merge.
                std::memcpy(to + lo, from + lo, sizeof(uint64_t) * static_cast<size_t>(hi - lo));
                continue;
            }
            while (i < mid && j < hi) {
                // Branch-free: the right item goes first only when strictly smaller.
                uint64_t x = from[i], y = from[j];
                bool right = (y >> 32) < (x >> 32);
                to[k++] = right ? y : x;
                inversions += right ? mid - i : 0;
                i += !right;
                j += right;
            }
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != a) std::memcpy(a, from, sizeof(uint64_t) * static_cast<size_t>(m));
    return inversions;
}

// Finishes ordering a chain whose first sorted items are in order already: the rest is
// ordered and counted by SortChain, then merged with the beginning, the out-of-order pairs
// across the two counted there.
int64_t FinishChain(uint64_t* a, uint64_t* scratch, int32_t m, int32_t sorted)
{
    if (sorted >= m) return 0;
    int64_t inversions = SortChain(a + sorted, scratch, m - sorted);
    int32_t left = 0, right = sorted, k = 0;
    while (left < sorted && right < m) {
        bool fromRight = (a[right] >> 32) < (a[left] >> 32);
        inversions += fromRight ? sorted - left : 0;
        scratch[k++] = fromRight ? a[right++] : a[left++];
    }
    while (left < sorted)
        scratch[k++] = a[left++];
    // What is left on the right is in place already.
    std::memcpy(a, scratch, sizeof(uint64_t) * static_cast<size_t>(k));
    return inversions;
}

// One gap: all its chains at once, in place. Most chains are nearly in order after the
// first gaps, so each item is first moved back past the larger ones of its chain, one
// exchange each. Once the exchanges exceed what the merging count would cost, each chain is
// finished by FinishChain from the beginning ordered so far.
int64_t SortGap(uint64_t* items, int32_t count, int32_t gap)
{
    int64_t budget = int64_t{count} * (4 + std::bit_width(static_cast<uint32_t>(count / gap)));
    int64_t exchanges = 0;
    int32_t i = gap;
    const uint64_t* first = items + gap;  // the lowest place an item can move back from
    for (; i < count && exchanges <= budget; ++i) {
        uint64_t* place = items + i;
        uint64_t item = *place;
        // An item of a greater rank is greater than this one with all node bits set.
        uint64_t bound = item | 0xffffffffu;
        if (place[-gap] <= bound) continue;
        do {
            *place = place[-gap];
            place -= gap;
            ++exchanges;
        } while (place >= first && place[-gap] > bound);
        *place = item;
    }
    if (i >= count) return exchanges;
    for (int32_t c = 0; c < gap; ++c) {
        int32_t m = 0;
        for (int32_t j = c; j < count; j += gap)
            ChainItems[m++] = items[j];
        // Positions c, c + gap, ... before i are in order.
        exchanges += FinishChain(ChainItems, ChainScratch, m, (i - 1 - c) / gap + 1);
        m = 0;
        for (int32_t j = c; j < count; j += gap)
            items[j] = ChainItems[m++];
    }
    return exchanges;
}

}  // namespace

int32_t GapSortRanks(uint64_t* items, int32_t count, bool showProgress)
{
    // At each gap the passes work on gap separate chains (positions c, c + gap, ...) and
    // are repeated until no chain has a pair out of order: each chain ends sorted.
    int64_t swaps = 0;
    for (int32_t gap = count / 2; gap > 0; gap /= 2) {
        swaps += SortGap(items, count, gap);
        if (showProgress && ProgressDue()) {
            SwapCount = static_cast<int32_t>(swaps);
            ShowSwapCount();
        }
    }
    return static_cast<int32_t>(swaps);
}

void SortRecords()
{
    SwapCount = 0;
    GotoXY(1, 1);
    WriteText("Sorting datafile............");
    GotoXY(1, 4);
    WriteText("Sorted : 0");
    FlushConsole();

    if (KeysInOrder) EndInOrder();
    // Position j of the list starts with the record of node j.
    RankRecords(NodeCount);

    SwapCount = GapSortRanks(Items, NodeCount, true);

    if (SwapCount == 0) EndInOrder();
    ShowSwapCount();

    int32_t* order = Phase.Rewriting.Order;
    for (int32_t j = 0; j < NodeCount; ++j)
        order[j] = static_cast<int32_t>(Items[j] & 0xffffffffu);
    SortedOrder = order;
}
