// The import's CSV row splitter fed a text in two blocks, cut at cut, as the file's reading
// hands them over: what the first block leaves unsplit is carried into the second. Each
// batch of rows it completes goes to take(rows, count); the refusal, if any, comes back.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "exchange/csv_input.h"

struct InTwoBlocks {
    std::string Error;
    bool UsedTooMuch = false;  // the first block's split claimed more bytes than it was given
};

template <typename Take>
InTwoBlocks SplitCsvInTwo(const std::string& text, size_t cut, char delim, Take take)
{
    InTwoBlocks result;
    std::vector<CsvRow> rows;
    CsvSplit split;
    split.Rows = &rows;
    std::string carried = text.substr(0, cut);
    size_t used = SplitCsvRows(carried, false, delim, split);
    result.UsedTooMuch = used > carried.size();
    take(rows, split.Count);
    if (!split.Error.empty() || result.UsedTooMuch) {
        result.Error = split.Error;
        return result;
    }
    carried.erase(0, used);
    carried += text.substr(cut);
    split.Count = 0;
    SplitCsvRows(carried, true, delim, split);
    take(rows, split.Count);
    result.Error = split.Error;
    return result;
}
