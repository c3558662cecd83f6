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

// The first 8 bytes of the artist, zero-padded, as a number whose order agrees with the
// order of the strings whenever two of them differ.
uint64_t ArtistPrefix(const DiscRecord& record)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, record.Artist.Chars, static_cast<size_t>(std::min(Used(record.Artist.Length), 8)));
    uint64_t prefix = 0;
    for (unsigned char b : bytes) prefix = (prefix << 8) | b;
    return prefix;
}

struct KeyItem {
    uint64_t Prefix;
    int32_t Node;
};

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

bool RecordGreater(const DiscRecord& a, const DiscRecord& b)
{
    return CompareRecords(a, b) > 0;
}

int32_t GapSortRanks(uint64_t* items, int32_t count, bool showProgress)
{
    int32_t swaps = 0;
    int32_t gap = count / 2;
    while (gap > 0) {
        bool exchanged = false;
        for (int32_t j = 0; j < count - gap; ++j) {
            uint64_t p = items[j], q = items[j + gap];
            if ((p >> 32) > (q >> 32)) {
                items[j] = q;
                items[j + gap] = p;
                exchanged = true;
                ++swaps;
                if (showProgress && (swaps & 4095) == 0 && ProgressDue()) {
                    SwapCount = swaps;
                    ShowSwapCount();
                }
            }
        }
        if (!exchanged) gap /= 2;
    }
    return swaps;
}

void SortRecords()
{
    SwapCount = 0;
    GotoXY(1, 1);
    WriteText("Sorting datafile............");
    GotoXY(1, 4);
    WriteText("Sorted : 0");
    FlushConsole();

    for (int32_t i = 0; i < NodeCount; ++i) Keys[i] = {ArtistPrefix(Nodes[i].Record), i};
    auto less = [](const KeyItem& a, const KeyItem& b) {
        if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
        return CompareRecords(Nodes[a.Node].Record, Nodes[b.Node].Record) < 0;
    };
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
