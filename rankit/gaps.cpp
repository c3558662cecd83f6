// The gap passes over (rank << 32 | node) pairs. At each gap the passes work on gap separate
// chains (positions c, c + gap, ...) and are repeated until no chain has a pair out of
// order: each chain ends in stable order, and the exchanges are its out-of-order pairs.
//
// Each chain is ordered by moving every item back past the greater ones before it. Where an
// item goes is a matter of data, which the processor cannot foresee, so the moves are made
// without branches on the ranks where that pays, in one of three ways by the number of
// chains: from WideGap chains on, blocks of 64 places, the items out of order marked in a
// bitmap at once and moved back in rounds; from NarrowGap, each chain copied out on its own
// and each item moved there eight places at a time; below that, one item at a time through a
// window of four places. Where the gap before moved nearly every item that moved one place,
// as in a file in reverse order, the moves have a pattern the processor does foresee, and
// the gaps below WideGap take the plain insertion, which is then the fastest.
#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "rankit/ordering.h"

namespace {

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

constexpr int32_t WideGap = 64;
constexpr int32_t NarrowGap = 4;

// What a gap took: its exchanges, and how many items moved (were out of order).
struct GapCounts {
    int64_t Exchanges = 0;
    int64_t Moved = 0;
};

#ifdef __SSE2__
__m128i LoadPair(const uint64_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
void StorePair(uint64_t* at, __m128i pair) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pair); }
// The ranks of the four items of a and b, as signed numbers in the order of the ranks.
__m128i RanksOfFour(__m128i a, __m128i b)
{
    __m128i high = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_xor_si128(high, _mm_set1_epi32(INT32_MIN));
}
__m128i RanksOfFour(const uint64_t* at) { return RanksOfFour(LoadPair(at), LoadPair(at + 2)); }
// Bit k set where lane k of a comparison holds.
uint64_t Holds(__m128i comparison) { return static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(comparison))); }
#endif

// The wide gaps. Bit k set where the item at row[k] ranks below the one gap places before
// it, k < n <= 64.
uint64_t OutOfOrder(const uint64_t* row, int32_t gap, int32_t n)
{
    uint64_t mask = 0;
#ifdef __SSE2__
    if (n == 64) {
        for (int32_t k = 0; k < 64; k += 4)
            mask |= Holds(_mm_cmpgt_epi32(RanksOfFour(row + k - gap), RanksOfFour(row + k))) << k;
        return mask;
    }
#endif
    for (int32_t k = n - 1; k >= 0; --k)
        mask = mask * 2 + ((row[k - gap] >> 32) > (row[k] >> 32));
    return mask;
}

// Moves the items at places at + k marked in live (bit k, k < gap: each on a chain of its
// own) back along their chains, in rounds: each round exchanges every one of them with the
// greater item one gap before it, and those with a greater item before that go on to the
// next round. Returns the exchanges.
int64_t MoveBack(uint64_t* items, int32_t at, int32_t gap, uint64_t live)
{
    int64_t exchanges = 0;
    // Round by round, item k goes from place back + gap + k to back + k.
    for (int64_t back = int64_t{at} - gap; live != 0; back -= gap) {
        // From bit gap - back on, there is a place one gap before back + k.
        int64_t from = gap - back;
        uint64_t further = from <= 0 ? ~uint64_t{0} : from >= 64 ? 0 : ~uint64_t{0} << from;
        for (uint64_t m = live & ~further; m != 0; m &= m - 1) {
            int64_t place = back + std::countr_zero(m);
            std::swap(items[place + gap], items[place]);
            ++exchanges;
        }
        uint64_t next = 0;
        for (uint64_t m = live & further; m != 0;) {
            int64_t place = back + std::countr_zero(m);
            uint64_t rest = m & (m - 1);
            uint64_t item = items[place + gap];
            items[place + gap] = items[place];
            items[place] = item;
            ++exchanges;
            // (An item of a greater rank is greater than this one with all node bits set.)
            next |= (m ^ rest) & -static_cast<uint64_t>(items[place - gap] > (item | 0xffffffffu));
            m = rest;
        }
        live = next;
    }
    return exchanges;
}

// Moves each item from place gap on back along its chain past the greater ones before it,
// one exchange each, until the exchanges exceed budget; returns the place reached (count
// where all are done), the places before it in order.
int32_t MoveBackInBlocks(uint64_t* items, int32_t count, int32_t gap, int64_t budget, GapCounts& counts)
{
    int32_t i = gap;
    while (i < count && counts.Exchanges <= budget) {
        int32_t n = std::min(64, count - i);
        uint64_t live = OutOfOrder(items + i, gap, n);
        if (live != 0) {
            counts.Exchanges += MoveBack(items, i, gap, live);
            counts.Moved += std::popcount(live);
        }
        i += n;
    }
    return i;
}

// The gaps from NarrowGap to WideGap: each chain is copied out to Phase.ChainItems, one
// after another, with ChainFront zero items before each (of the lowest rank, so no item
// moves past them); there an item moves back eight places at a time.
constexpr int32_t ChainFront = 8;
static_assert((WideGap - 1) * (ChainFront + 1) <= ChainRoom);

// Eight neighbouring items.
#ifdef __SSE2__
struct Eight {
    __m128i Pairs[4];
};

Eight LoadEight(const uint64_t* at)
{
    Eight eight;
    for (int k = 0; k < 4; ++k)
        eight.Pairs[k] = LoadPair(at + 2 * k);
    return eight;
}

void StoreEight(uint64_t* at, const Eight& eight)
{
    for (int k = 0; k < 4; ++k)
        StorePair(at + 2 * k, eight.Pairs[k]);
}

// How many of eight in order rank above rank: the last ones.
int RankAbove(const Eight& eight, uint32_t rank)
{
    __m128i bound = _mm_set1_epi32(static_cast<int32_t>(rank ^ 0x80000000u));
    uint64_t above = Holds(_mm_cmpgt_epi32(RanksOfFour(eight.Pairs[0], eight.Pairs[1]), bound)) |
                     Holds(_mm_cmpgt_epi32(RanksOfFour(eight.Pairs[2], eight.Pairs[3]), bound)) << 4;
    return 8 - std::countr_zero(above | 0x100u);
}
#else
struct Eight {
    uint64_t Items[8];
};

Eight LoadEight(const uint64_t* at)
{
    Eight eight;
    std::memcpy(eight.Items, at, sizeof eight.Items);
    return eight;
}

void StoreEight(uint64_t* at, const Eight& eight) { std::memcpy(at, eight.Items, sizeof eight.Items); }

int RankAbove(const Eight& eight, uint32_t rank)
{
    int above = 0;
    for (uint64_t item : eight.Items)
        above += (item >> 32) > rank;
    return above;
}
#endif

// Moves the item at place back past the greater ones before it (in order, after at least
// ChainFront items of the lowest rank); returns where it is now.
uint64_t* InsertInChain(uint64_t* place, uint64_t item)
{
    uint32_t rank = static_cast<uint32_t>(item >> 32);
    Eight before;
    int above;
    for (;;) {
        before = LoadEight(place - 8);
        above = RankAbove(before, rank);
        if (above < 8) break;
        StoreEight(place - 7, before);
        place -= 8;
    }
    // The last above of the eight move up one place: all eight do, and the others are put
    // back from a copy of the eight places ending where the item goes.
    Eight kept = LoadEight(place - above - 7);
    StoreEight(place - 7, before);
    StoreEight(place - above - 7, kept);
    place[-above] = item;
    return place - above;
}

// Copies items to chains (or back, where not ToChains): place r * gap + c is place r of
// chain c, from chains + c * length.
template <bool ToChains>
void CopyChains(uint64_t* items, uint64_t* chains, int32_t count, int32_t gap, size_t length)
{
    auto copy = [&](int32_t r, int32_t c) {
        if (ToChains)
            chains[c * length + r] = items[r * gap + c];
        else
            items[r * gap + c] = chains[c * length + r];
    };
    int32_t r = 0;
#ifdef __SSE2__
    // Two places of two chains at a time.
    for (; r + 2 <= count / gap; r += 2) {
        uint64_t* row = items + r * gap;
        int32_t c = 0;
        for (; c + 2 <= gap; c += 2) {
            uint64_t* chain = chains + c * length + r;
            __m128i a = ToChains ? LoadPair(row + c) : LoadPair(chain);
            __m128i b = ToChains ? LoadPair(row + gap + c) : LoadPair(chain + length);
            StorePair(ToChains ? chain : row + c, _mm_unpacklo_epi64(a, b));
            StorePair(ToChains ? chain + length : row + gap + c, _mm_unpackhi_epi64(a, b));
        }
        for (; c < gap; ++c) {
            copy(r, c);
            copy(r + 1, c);
        }
    }
#endif
    for (; r * gap < count; ++r) {
        int32_t n = std::min(gap, count - r * gap);
        for (int32_t c = 0; c < n; ++c)
            copy(r, c);
    }
}

// Bit c set where the item at row[c] (c < n) ranks below top[c], the greatest rank of its
// chain so far (as a signed number in the order of the ranks), which it then updates.
uint64_t BelowTop(const uint64_t* row, int32_t n, int32_t* top)
{
    uint64_t below = 0;
    int32_t c = 0;
#ifdef __SSE2__
    for (; c + 4 <= n; c += 4) {
        __m128i ranks = RanksOfFour(row + c);
        __m128i greatest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + c));
        __m128i greater = _mm_cmpgt_epi32(greatest, ranks);
        below |= Holds(greater) << c;
        greatest = _mm_or_si128(_mm_and_si128(greater, greatest), _mm_andnot_si128(greater, ranks));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(top + c), greatest);
    }
#endif
    for (; c < n; ++c) {
        int32_t rank = static_cast<int32_t>(static_cast<uint32_t>(row[c] >> 32) ^ 0x80000000u);
        below |= uint64_t{top[c] > rank} << c;
        top[c] = std::max(top[c], rank);
    }
    return below;
}

// One gap of NarrowGap to WideGap chains, ordered apart: row by row, the items out of order
// marked at once (by the greatest rank of their chain so far) and moved back in their
// chains, until the exchanges exceed budget; each chain is then finished by FinishChain.
GapCounts SortChainsApart(const PhaseMemory& phase, uint64_t* items, int32_t count, int32_t gap, int64_t budget)
{
    int32_t rows = (count + gap - 1) / gap;
    size_t length = static_cast<size_t>(ChainFront + rows);
    uint64_t* chains = phase.ChainItems + ChainFront;  // chain c from c * length
    for (int32_t c = 0; c < gap; ++c)
        std::memset(chains + c * length - ChainFront, 0, sizeof(uint64_t) * ChainFront);
    CopyChains<true>(items, chains, count, gap, length);
    int32_t top[WideGap];
    for (int32_t c = 0; c < gap; ++c)
        top[c] = static_cast<int32_t>(static_cast<uint32_t>(items[c] >> 32) ^ 0x80000000u);
    GapCounts counts;
    int32_t r = 1;
    for (; r < rows && counts.Exchanges <= budget; ++r) {
        for (uint64_t live = BelowTop(items + r * gap, std::min(gap, count - r * gap), top); live != 0;
             live &= live - 1) {
            uint64_t* place = chains + static_cast<size_t>(std::countr_zero(live)) * length + r;
            counts.Exchanges += place - InsertInChain(place, *place);
            ++counts.Moved;
        }
    }
    if (r < rows) {
        for (int32_t c = 0; c < gap; ++c) {
            int32_t m = (count - c + gap - 1) / gap;
            counts.Exchanges += FinishChain(chains + c * length, phase.ChainScratch, m, std::min(r, m));
        }
    }
    CopyChains<false>(items, chains, count, gap, length);
    return counts;
}

// Moves item, at place and ranking below the item one gap before it, back along its chain
// past the greater ones, one exchange each, no further back than first.
void MoveBackPast(uint64_t* place, const uint64_t* first, int32_t gap, uint64_t item, int64_t& exchanges)
{
    uint64_t bound = item | 0xffffffffu;
    do {
        *place = place[-gap];
        place -= gap;
        ++exchanges;
    } while (place >= first && place[-gap] > bound);
    *place = item;
}

// The gaps below NarrowGap, with too few chains to share the work of a row: each item is
// moved on its own, through a window of Window places of its chain.
constexpr int Window = 4;

// Bit k set where the item at place at + k (k < n <= 64) ranks below the one gap places
// before it once the places before it are done: then that one has the greatest rank of
// the chain so far.
uint64_t OutOfOrderNarrow(const uint64_t* items, int32_t at, int32_t n, int32_t gap)
{
    uint64_t mask = 0;
    if (gap == 1) {
        uint32_t top = static_cast<uint32_t>(items[at - 1] >> 32);
        for (int32_t k = 0; k < n; ++k) {
            uint32_t rank = static_cast<uint32_t>(items[at + k] >> 32);
            mask |= uint64_t{top > rank} << k;
            top = std::max(top, rank);
        }
        return mask;
    }
    uint32_t top[64];
    for (int32_t k = 0; k < n; ++k) {
        uint32_t rank = static_cast<uint32_t>(items[at + k] >> 32);
        uint32_t before = k < gap ? static_cast<uint32_t>(items[at + k - gap] >> 32) : top[k - gap];
        mask |= uint64_t{before > rank} << k;
        top[k] = std::max(before, rank);
    }
    return mask;
}

// Moves item, at place and ranking below the one gap before it, back past the greater of
// the Window items before it, without branches (bit masks rather than selections, which the
// compiler would make branches). Returns where it is now when all of them were greater, and
// it may go further; otherwise null.
uint64_t* MoveBackInWindow(uint64_t* place, int32_t gap, uint64_t item, int64_t& exchanges)
{
    uint64_t bound = item | 0xffffffffu;
    uint64_t was[Window + 1], greater[Window + 1];
    was[0] = item;
    int moves = 0;
#pragma GCC unroll 8
    for (int k = 1; k <= Window; ++k) {
        was[k] = place[-k * gap];
        greater[k] = -static_cast<uint64_t>(was[k] > bound);
        moves += was[k] > bound;
    }
#pragma GCC unroll 8
    for (int k = 0; k < Window; ++k)
        place[-k * gap] = was[k] ^ ((was[k] ^ was[k + 1]) & greater[k + 1]);
    place[-moves * gap] = item;
    exchanges += moves;
    return moves == Window ? place - Window * gap : nullptr;
}

// As MoveBackInBlocks, for the gaps below NarrowGap.
int32_t MoveBackOneByOne(uint64_t* items, int32_t count, int32_t gap, int64_t budget, GapCounts& counts)
{
    int32_t i = gap;
    const uint64_t* first = items + gap;           // the lowest place an item can move back from
    ptrdiff_t windowed = ptrdiff_t{Window} * gap;  // from there on, Window places before each
    int64_t& exchanges = counts.Exchanges;
    while (i < count && exchanges <= budget) {
        int32_t n = std::min(64, count - i);
        for (uint64_t live = OutOfOrderNarrow(items, i, n, gap); live != 0; live &= live - 1) {
            uint64_t* place = items + i + std::countr_zero(live);
            ++counts.Moved;
            uint64_t item = *place;
            if (place - items >= windowed) {
                place = MoveBackInWindow(place, gap, item, exchanges);
                if (place == nullptr || place < first || place[-gap] <= (item | 0xffffffffu)) continue;
            }
            MoveBackPast(place, first, gap, item, exchanges);
        }
        i += n;
    }
    return i;
}

// As MoveBackInBlocks, an item at a time with a branch for each exchange: the fastest way
// where the moves follow a pattern the processor foresees, as in a file in reverse order.
int32_t MoveBackInTurn(uint64_t* items, int32_t count, int32_t gap, int64_t budget, GapCounts& counts)
{
    int32_t i = gap;
    const uint64_t* first = items + gap;  // the lowest place an item can move back from
    int64_t& exchanges = counts.Exchanges;
    for (; i < count && exchanges <= budget; ++i) {
        uint64_t* place = items + i;
        uint64_t item = *place;
        if (place[-gap] <= (item | 0xffffffffu)) continue;
        ++counts.Moved;
        MoveBackPast(place, first, gap, item, exchanges);
    }
    return i;
}

// One gap: all its chains at once. Most chains are nearly in order after the first gaps,
// so each item is first moved back past the larger ones of its chain, one exchange each
// (below WideGap, one at a time where nearly all the items that moved at the gap before
// moved one place: their moves have a pattern). Once the exchanges exceed what the merging
// count would cost, each chain is finished by FinishChain from the beginning ordered so far.
GapCounts SortGap(const PhaseMemory& phase, uint64_t* items, int32_t count, int32_t gap, const GapCounts& before)
{
    int64_t budget = int64_t{count} * (4 + std::bit_width(static_cast<uint32_t>(count / gap)));
    bool inTurn = gap < WideGap && before.Exchanges <= before.Moved + before.Moved / 4;
    if (!inTurn && gap >= NarrowGap && gap < WideGap) return SortChainsApart(phase, items, count, gap, budget);
    GapCounts counts;
    int32_t i = inTurn           ? MoveBackInTurn(items, count, gap, budget, counts)
                : gap >= WideGap ? MoveBackInBlocks(items, count, gap, budget, counts)
                                 : MoveBackOneByOne(items, count, gap, budget, counts);
    if (i >= count) return counts;
    int64_t& exchanges = counts.Exchanges;
    uint64_t* chainItems = phase.ChainItems;
    uint64_t* chainScratch = phase.ChainScratch;
    for (int32_t c = 0; c < gap; ++c) {
        int32_t m = 0;
        for (int32_t j = c; j < count; j += gap)
            chainItems[m++] = items[j];
        // Positions c, c + gap, ... before i are in order.
        exchanges += FinishChain(chainItems, chainScratch, m, (i - 1 - c) / gap + 1);
        m = 0;
        for (int32_t j = c; j < count; j += gap)
            items[j] = chainItems[m++];
    }
    return counts;
}

}  // namespace

void ShowSwapCount(const SortRun& run)
{
    GotoXY(10, 4);
    WriteNumber(run.SwapCount);
    FlushConsole();
}

int32_t GapSortRanks(SortRun& run, uint64_t* items, int32_t count, bool showProgress)
{
    int64_t swaps = 0;
    GapCounts before{count, 0};  // (the first gap as one whose moves have no pattern)
    for (int32_t gap = count / 2; gap > 0; gap /= 2) {
        before = SortGap(run.Phase, items, count, gap, before);
        swaps += before.Exchanges;
        if (showProgress && ProgressDue(run)) {
            run.SwapCount = static_cast<int32_t>(swaps);
            ShowSwapCount(run);
        }
    }
    return static_cast<int32_t>(swaps);
}
