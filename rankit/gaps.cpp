// The gap passes over (rank << 32 | node) pairs. At each gap the passes work on gap separate
// chains (positions c, c + gap, ...) and are repeated until no chain has a pair out of
// order: each chain ends in stable order, and the exchanges are its out-of-order pairs.
// So the chains of a gap can be ordered in any way and by any worker, with the same result.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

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

// Chains from to to - 1 of a gap, in place. Most chains are nearly in order after the
// first gaps, so each item is first moved back past the larger ones of its chain, one
// exchange each, taking the positions of these chains in order. Once the exchanges exceed
// what the merging count would cost, each chain is finished by FinishChain from the
// beginning ordered so far, through chain and scratch (room for one chain each).
int64_t SortChains(uint64_t* items, int32_t count, int32_t gap, int32_t from, int32_t to, uint64_t* chain,
                   uint64_t* scratch)
{
    int64_t chainItems = int64_t{count} * (to - from) / gap;
    int64_t budget = chainItems * (4 + std::bit_width(static_cast<uint32_t>(count / gap)));
    int64_t exchanges = 0;
    const uint64_t* first = items + gap;  // the lowest place an item can move back from
    int32_t stop = count;                 // the first position not yet ordered
    for (int32_t row = gap; row + from < count && stop == count; row += gap) {
        int32_t end = std::min(row + to, count);
        for (int32_t i = row + from; i < end; ++i) {
            if (exchanges > budget) {
                stop = i;
                break;
            }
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
    }
    if (stop == count) return exchanges;
    for (int32_t c = from; c < to; ++c) {
        int32_t m = 0;
        for (int32_t j = c; j < count; j += gap)
            chain[m++] = items[j];
        // Positions c, c + gap, ... before stop are in order.
        exchanges += FinishChain(chain, scratch, m, (stop - 1 - c) / gap + 1);
        m = 0;
        for (int32_t j = c; j < count; j += gap)
            items[j] = chain[m++];
    }
    return exchanges;
}

// The gap passes shared among the workers: below this many items they are not worth it.
constexpr int32_t SharedItems = 4096;
// Each worker takes a block of neighbouring chains in place where the blocks are wide enough
// for workers to write few cache lines in common; otherwise each takes whole chains, copied
// out and ordered as chains of neighbours.
constexpr int32_t WideBlock = 32;

uint64_t* GapItems = nullptr;
int32_t GapCount = 0, Gap = 0;
std::atomic<int64_t> GapExchanges{0};

void SortGapJob(int worker, int workers)
{
    uint64_t* const* own = Phase.WorkerChains[worker];
    int64_t exchanges = 0;
    if (Gap >= WideBlock * workers) {
        int32_t from = static_cast<int32_t>(int64_t{Gap} * worker / workers);
        int32_t to = static_cast<int32_t>(int64_t{Gap} * (worker + 1) / workers);
        exchanges = SortChains(GapItems, GapCount, Gap, from, to, own[0], own[1]);
    } else {
        for (int32_t c = worker; c < Gap; c += workers) {
            uint64_t* chain = own[2];
            int32_t m = 0;
            for (int32_t j = c; j < GapCount; j += Gap)
                chain[m++] = GapItems[j];
            exchanges += SortChains(chain, m, 1, 0, 1, own[0], own[1]);
            m = 0;
            for (int32_t j = c; j < GapCount; j += Gap)
                GapItems[j] = chain[m++];
        }
    }
    GapExchanges.fetch_add(exchanges, std::memory_order_relaxed);
}

int64_t SortGap(uint64_t* items, int32_t count, int32_t gap)
{
    if (WorkerCount() == 1 || gap == 1 || count < SharedItems)
        return SortChains(items, count, gap, 0, gap, Phase.ChainItems, Phase.ChainScratch);
    GapItems = items;
    GapCount = count;
    Gap = gap;
    GapExchanges.store(0, std::memory_order_relaxed);
    RunOnWorkers(SortGapJob);
    return GapExchanges.load(std::memory_order_relaxed);
}

}  // namespace

void ShowSwapCount()
{
    GotoXY(10, 4);
    WriteNumber(SwapCount);
    FlushConsole();
}

int32_t GapSortRanks(uint64_t* items, int32_t count, bool showProgress)
{
    // Loading has reserved the memory already; a caller of its own gets it here, and has no
    // way to go on without it.
    if (!ReserveSortMemory(count)) std::abort();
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
