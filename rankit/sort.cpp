// Ordering by artist, then title. The exchange rule is the gap halving one: each pass
// compares every node with the one gap places after it and exchanges the pair only when
// it is out of order; a pass that exchanged is repeated with the same gap.
//
// The run is carried out on integers: every record gets the rank of its key among all keys
// (equal keys, equal ranks), and the gap passes then move (rank, node) pairs.
// Comparing ranks gives exactly the answers of comparing the records, so the exchanges, their
// count and the final place of equal records are the same as when moving whole records.
#include "rankit/ordering.h"

int32_t* SortedOrder = nullptr;  // points into Phase once sorted
int32_t SwapCount = 0;

namespace {

[[noreturn]] void EndInOrder()
{
    GotoXY(1, 5);
    WriteText("File doesn't need to be sorted, exiting");
    EndLine();
    GotoXY(1, 9);
    EndProgram(0);
}

}  // namespace

void BeginSort()
{
    SwapCount = 0;
    GotoXY(1, 1);
    WriteText("Sorting datafile............");
    GotoXY(1, 4);
    WriteText("Sorted : 0");
    FlushConsole();

    if (KeysInOrder) EndInOrder();
}

void EndSort()
{
    SwapCount = GapSortRanks(Items, NodeCount, true);
    int32_t* order = Phase.Order;
    for (int32_t j = 0; j < NodeCount; ++j)
        order[j] = static_cast<int32_t>(Items[j] & 0xffffffffu);
    SortedOrder = order;
}

void ShowSortResult()
{
    // (A file with a pair out of order always takes an exchange; this is the ordered file
    // that the keys did not show as such.)
    if (SwapCount == 0) EndInOrder();
    ShowSwapCount();
}

void SortRecords()
{
    BeginSort();
    RankRecords(NodeCount);
    EndSort();
    ShowSortResult();
}
