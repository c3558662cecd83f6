// Random text through the import's CSV row splitter, whole and cut into two blocks where the
// first byte says, as the file's reading hands them over: the same rows and the same refusal
// either way, every row within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/csv_input.h"
#include "tests/csv_split_in_two.h"

namespace {

struct Outcome {
    std::vector<std::pair<long, std::vector<std::string>>> Rows;
    std::string Error;
};

void Take(const std::vector<CsvRow>& rows, size_t count, Outcome& o)
{
    for (size_t i = 0; i < count; ++i) {
        const CsvRow& r = rows[i];
        if (r.Count == 0 || r.Fields.size() < std::min(r.Count, MaxRowFields)) std::abort();
        o.Rows.push_back(
            {r.Line, {r.Fields.begin(), r.Fields.begin() + static_cast<long>(std::min(r.Count, MaxRowFields))}});
    }
}

Outcome Split(const std::string& text, size_t cut, char delim)
{
    Outcome o;
    InTwoBlocks split =
        SplitCsvInTwo(text, cut, delim, [&o](const std::vector<CsvRow>& rows, size_t count) { Take(rows, count, o); });
    if (split.UsedTooMuch) std::abort();
    o.Error = split.Error;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char Delimiters[] = {',', ';', '\t', '|'};
    char delim = Delimiters[data[0] & 3];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t cut = text.empty() ? 0 : (data[0] >> 2) * 7919 % (text.size() + 1);
    Outcome whole = Split(text, text.size(), delim);
    Outcome parts = Split(text, cut, delim);
    if (whole.Rows != parts.Rows || whole.Error != parts.Error) std::abort();
    for (size_t i = 1; i < whole.Rows.size(); ++i)
        if (whole.Rows[i].first <= whole.Rows[i - 1].first) std::abort();
    return 0;
}
