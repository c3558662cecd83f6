// Ordering by artist, then title. The exchange rule is the gap halving one: each pass
// compares every node with the one gap places after it and exchanges the pair only when
// it is out of order; a pass that exchanged is repeated with the same gap.
//
// The run is carried out on integers: every record gets the rank of its key among all keys
// (equal keys, equal ranks) from one sort, and the gap passes then move (rank, node) pairs.
// Comparing ranks gives exactly the answers of comparing the records, so the exchanges, their
// count and the final place of equal records are the same as when moving whole records.
#include <algorithm>
#include <cstring>

#include "rankit/rankit.h"

int32_t* SortedOrder = nullptr;   // points into Order once sorted
int32_t SwapCount = 0;

namespace {

int Used(uint8_t length)
{
    return length > 64 ? 64 : length;
}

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
    unsigned char bytes[8] = {};
    int n = std::clamp(Used(text.Length) - from, 0, 8);
    std::memcpy(bytes, text.Chars + from, static_cast<size_t>(n));
    uint64_t prefix = 0;
    for (unsigned char b : bytes) prefix = (prefix << 8) | b;
    return prefix;
}

// A record's key as far as it fits here: 16 bytes of the artist and 8 of the title. A text
// no longer than its prefix is known completely by the prefix and the length.
struct KeyItem {
    uint64_t Artist1, Artist2, Title;
    int32_t Node;
    uint8_t ArtistLength, TitleLength;
};

KeyItem KeyOf(int32_t node)
{
    const DiscRecord& r = Nodes[node].Record;
    return {Prefix(r.Artist, 0), Prefix(r.Artist, 8), Prefix(r.Title, 0), node,
            static_cast<uint8_t>(Used(r.Artist.Length)), static_cast<uint8_t>(Used(r.Title.Length))};
}

// The order of RecordGreater, looking at the records only where the prefixes tie.
int CompareKeys(const KeyItem& a, const KeyItem& b)
{
    if (a.Artist1 != b.Artist1) return a.Artist1 < b.Artist1 ? -1 : 1;
    if (a.Artist2 != b.Artist2) return a.Artist2 < b.Artist2 ? -1 : 1;
    if (a.ArtistLength <= 16 && b.ArtistLength <= 16) {
        if (a.ArtistLength != b.ArtistLength) return a.ArtistLength < b.ArtistLength ? -1 : 1;
    } else {
        int c = CompareText(Nodes[a.Node].Record.Artist, Nodes[b.Node].Record.Artist);
        if (c != 0) return c;
    }
    if (a.Title != b.Title) return a.Title < b.Title ? -1 : 1;
    if (a.TitleLength <= 8 && b.TitleLength <= 8) return a.TitleLength - b.TitleLength;
    return CompareText(Nodes[a.Node].Record.Title, Nodes[b.Node].Record.Title);
}

// Working arrays of a fixed size: they are part of the program from its start, so that
// the memory budget measured at loading already leaves them out and no later
// allocation can fail.
KeyItem Keys[MaxSortRecords];
uint64_t Items[MaxSortRecords];
int32_t Order[MaxSortRecords];

void ShowSwapCount()
{
    GotoXY(10, 4);
    WriteNumber(SwapCount);
    FlushConsole();
}

}  // namespace

void NoteKeys(int32_t first, int32_t count)
{
    for (int32_t i = first; i < first + count; ++i) Keys[i] = KeyOf(i);
}

bool RecordGreater(const DiscRecord& a, const DiscRecord& b)
{
    return CompareRecords(a, b) > 0;
}

namespace {

uint64_t ChainItems[MaxSortRecords];
uint64_t ChainScratch[MaxSortRecords];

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
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != a) std::memcpy(a, from, sizeof(uint64_t) * static_cast<size_t>(m));
    return inversions;
}

}  // namespace

int32_t GapSortRanks(uint64_t* items, int32_t count, bool showProgress)
{
    // At each gap the passes work on gap separate chains (positions c, c + gap, ...) and
    // are repeated until no chain has a pair out of order: each chain ends sorted.
    int64_t swaps = 0;
    for (int32_t gap = count / 2; gap > 0; gap /= 2) {
        for (int32_t c = 0; c < gap; ++c) {
            int32_t m = 0;
            for (int32_t j = c; j < count; j += gap) ChainItems[m++] = items[j];
            swaps += SortChain(ChainItems, ChainScratch, m);
            m = 0;
            for (int32_t j = c; j < count; j += gap) items[j] = ChainItems[m++];
        }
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

    auto less = [](const KeyItem& a, const KeyItem& b) { return CompareKeys(a, b) < 0; };
    std::sort(Keys, Keys + NodeCount, less);

    // Position j of the list starts with the record of node j.
    uint64_t rank = 0;
    for (int32_t k = 0; k < NodeCount; ++k) {
        if (k > 0 && less(Keys[k - 1], Keys[k])) ++rank;
        int32_t node = Keys[k].Node;
        Items[node] = (rank << 32) | static_cast<uint32_t>(node);
    }

    SwapCount = GapSortRanks(Items, NodeCount, true);

    if (SwapCount == 0) {
        GotoXY(1, 5);
        WriteText("File doesn't need to be sorted, exiting");
        EndLine();
        GotoXY(1, 9);
        EndProgram(0);
    }
    ShowSwapCount();

    for (int32_t j = 0; j < NodeCount; ++j) Order[j] = static_cast<int32_t>(Items[j] & 0xffffffffu);
    SortedOrder = Order;
}
