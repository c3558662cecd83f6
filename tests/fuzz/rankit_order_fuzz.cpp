// Arbitrary bytes as the records of a collection, ordered by rankit's own code in this
// process: the sort keys (NoteKeys), the ranking and the gap passes (SortInProcess). The
// order found must be a permutation in which no record belongs after the next, by a plain
// comparison of the counted strings; for a small collection it must be the order and the
// exchange count of the passes carried out literally. The first byte shapes the records:
// as they are, with a long artist prefix in common, all with the same key, in order, or in
// reverse order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rankit/ordering.h"
#include "tests/rankit_in_process.h"

namespace {

constexpr size_t MostRecords = 3000;
constexpr int32_t MostLiteral = 400;

int Sign(int v) { return (v > 0) - (v < 0); }

void Shape(std::vector<DiscRecord>& records, uint8_t shape)
{
    auto less = [](const DiscRecord& a, const DiscRecord& b) { return LiteralCompare(a, b) < 0; };
    switch (shape % 5) {
    case 1:
        for (DiscRecord& r : records) {
            std::memset(r.Artist.Chars, 'M', 48);
            if (r.Artist.Length < 48) r.Artist.Length = static_cast<uint8_t>(48 + r.Artist.Length % 17);
        }
        break;
    case 2:
        for (DiscRecord& r : records) {
            r.Artist = records[0].Artist;
            r.Title = records[0].Title;
        }
        break;
    case 3:
        std::stable_sort(records.begin(), records.end(), less);
        break;
    case 4:
        std::stable_sort(records.begin(), records.end(), less);
        std::reverse(records.begin(), records.end());
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The sorter's progress goes to the console; nothing to see here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t n = std::min(size / RecordSize, MostRecords);
    if (n == 0) return 0;
    // Two records behind the input that are out of order, so that the sort has to move
    // something (a collection in order is left as it is).
    std::vector<DiscRecord> records(n + 2);
    std::memset(records.data(), 0, records.size() * sizeof(DiscRecord));
    std::memcpy(records.data(), data, n * RecordSize);
    records.resize(n);
    Shape(records, data[0]);
    records.resize(n + 2);
    records[n].Artist.Length = 64;
    std::memset(records[n].Artist.Chars, 0xFF, 64);
    int32_t count = static_cast<int32_t>(n + 2);
    SortRun& run = TestRun();
    for (int32_t i = 0; i + 1 < count; ++i) {
        const DiscRecord& a = records[static_cast<size_t>(i)];
        const DiscRecord& b = records[static_cast<size_t>(i + 1)];
        if (Sign(CompareRecords(a, b)) != Sign(LiteralCompare(a, b))) std::abort();
    }
    if (!NoteAll(run, records) || SortInProcess(run) != Ending::Going) std::abort();

    std::vector<bool> seen(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        int32_t node = run.SortedOrder[j];
        if (node < 0 || node >= count || seen[static_cast<size_t>(node)]) std::abort();
        seen[static_cast<size_t>(node)] = true;
        if (j > 0 && LiteralCompare(records[static_cast<size_t>(run.SortedOrder[j - 1])],
                                    records[static_cast<size_t>(node)]) > 0)
            std::abort();
    }
    if (count <= MostLiteral) {
        std::vector<int32_t> literal;
        if (LiteralRecordPasses(records, literal) != run.SwapCount) std::abort();
        if (!std::equal(literal.begin(), literal.end(), run.SortedOrder)) std::abort();
    }
    run.Records = nullptr;
    run.NodeCount = 0;
    return 0;
}
