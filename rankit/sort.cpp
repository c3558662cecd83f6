// Ordering by artist, then title. The exchange rule is the gap halving one: each pass
// compares every node with the one gap places after it and exchanges the pair only when
// it is out of order; a pass that exchanged is repeated with the same gap.
//
// The run is carried out on integers: every record gets the rank of its key among all keys
// (equal keys, equal ranks), and the gap passes then move (rank, node) pairs.
// Comparing ranks gives exactly the answers of comparing the records, so the exchanges, their
// count and the final place of equal records are the same as when moving whole records.
#include "rankit/ordering.h"

Ending BeginSort(SortRun& run)
{
    run.SwapCount = 0;
    GotoXY(1, 1);
    WriteText("Sorting datafile............");
    GotoXY(1, 4);
    WriteText("Sorted : 0");
    FlushConsole();
    return run.KeysInOrder ? Ending::InOrder : Ending::Going;
}

void EndSort(SortRun& run)
{
    PhaseMemory& phase = run.Phase;
    run.SwapCount = GapSortRanks(run, phase.Items, run.NodeCount, true);
    int32_t* order = phase.Order;
    for (int32_t j = 0; j < run.NodeCount; ++j)
        order[j] = static_cast<int32_t>(phase.Items[j] & 0xffffffffu);
    run.SortedOrder = order;
}

Ending ShowSortResult(SortRun& run)
{
    // (A file with a pair out of order always takes an exchange; this is the ordered file
    // that the keys did not show as such.)
    if (run.SwapCount == 0) return Ending::InOrder;
    ShowSwapCount(run);
    return Ending::Going;
}
