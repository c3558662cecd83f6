// The gap passes over (rank << 32 | node) pairs. At each gap the passes work on gap separate
// chains (positions c, c + gap, ...) and are repeated until no chain has a pair out of
// order: each chain ends in stable order, and the exchanges are its out-of-order pairs.
#include <algorithm>
#include <bit>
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

// One gap: all its chains at once, in place. Most chains are nearly in order after the
// first gaps, so each item is first moved back past the larger ones of its chain, one
// exchange each. Once the exchanges exceed what the merging count would cost, each chain is
// finished by FinishChain from the beginning ordered so far.
int64_t SortGap(const PhaseMemory& phase, uint64_t* items, int32_t count, int32_t gap)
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
    return exchanges;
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
    for (int32_t gap = count / 2; gap > 0; gap /= 2) {
        swaps += SortGap(run.Phase, items, count, gap);
        if (showProgress && ProgressDue(run)) {
            run.SwapCount = static_cast<int32_t>(swaps);
            ShowSwapCount(run);
        }
    }
    return static_cast<int32_t>(swaps);
}
