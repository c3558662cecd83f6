// rankit's ordering run in this process on records in memory, as the sorter runs it on the
// records of a file: the keys noted, the ranking, the gap passes.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "rankit/ordering.h"
#include "rankit/workers.h"
#include "tests/rankit_literal.h"

// The run the tests order in; it lives as long as the program, as the workers started on it.
inline SortRun& TestRun()
{
    static SortRun run;
    return run;
}

// The ordering of noted records: InOrder when nothing has to move, otherwise Going with the
// order in run.SortedOrder and the exchanges in run.SwapCount.
inline Ending SortInProcess(SortRun& run)
{
    Ending begun = BeginSort(run);
    if (begun != Ending::Going) return begun;
    RankRecords(run, run.NodeCount);
    EndSort(run);
    return ShowSortResult(run);
}

// Notes the keys of records, in batches as loading takes them on one thread.
inline bool NoteAll(SortRun& run, const std::vector<DiscRecord>& records)
{
    run.Records = records.data();
    run.NodeCount = static_cast<int32_t>(records.size());
    if (!ReserveSortMemory(run, run.NodeCount)) return false;
    for (int32_t first = 0; first < run.NodeCount; first += 100)
        NoteKeys(run, first, std::min(100, run.NodeCount - first));
    return true;
}

// As loading does it from 4096 records on: record 1 alone, then the rest on the workers.
inline bool NoteOnWorkers(SortRun& run, const std::vector<DiscRecord>& records)
{
    run.Records = records.data();
    run.NodeCount = static_cast<int32_t>(records.size());
    if (!ReserveSortMemory(run, run.NodeCount)) return false;
    NoteKeys(run, 0, 1);
    NoteKeysOnWorkers(run, 1, run.NodeCount);
    return true;
}

// The whole ordering of rankit, the keys noted by note, against the literal passes: "" when
// it ends as they do (the same exchanges and the same place of every record), else how not.
inline std::string SortedAsLiteral(const std::vector<DiscRecord>& records,
                                   bool (*note)(SortRun&, const std::vector<DiscRecord>&) = NoteAll)
{
    std::vector<int32_t> literal;
    int64_t expected = LiteralRecordPasses(records, literal);
    // The screen's rows go nowhere.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return "no /dev/null";
    SortRun& run = TestRun();
    if (!note(run, records)) return "no memory";
    Ending ending = SortInProcess(run);
    run.Records = nullptr;
    if (expected == 0) return ending == Ending::InOrder ? "" : "a file in order was sorted";
    if (ending != Ending::Going) return "a file out of order was left as it is";
    if (run.SwapCount != expected) return std::to_string(run.SwapCount) + " exchanges for " + std::to_string(expected);
    std::vector<int32_t> order(run.SortedOrder, run.SortedOrder + run.NodeCount);
    for (size_t place = 0; place < order.size(); ++place) {
        if (order[place] != literal[place])
            return "record " + std::to_string(order[place]) + " at place " + std::to_string(place) + " for " +
                   std::to_string(literal[place]);
    }
    return "";
}
