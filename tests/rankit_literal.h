// rankit's ordering against the exchange passes carried out literally on whole records, for
// the test programs that check the ordering in process.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rankit/rankit.h"

inline DiscRecord Disc(const std::string& artist, const std::string& title)
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    SetText(r.Artist, artist);
    SetText(r.Title, title);
    return r;
}

// The passes as they are described, exchanging the records by RecordGreater: gap halving, a
// pass repeated while it exchanges, only a pair out of order exchanged. order gets the
// record at each place; returns the exchanges.
inline int64_t LiteralRecordPasses(const std::vector<DiscRecord>& records, std::vector<int32_t>& order)
{
    order.clear();
    for (size_t i = 0; i < records.size(); ++i)
        order.push_back(static_cast<int32_t>(i));
    int64_t swaps = 0;
    int32_t n = static_cast<int32_t>(order.size());
    for (int32_t gap = n / 2; gap > 0;) {
        bool exchanged = false;
        for (int32_t j = 0; j + gap < n; ++j) {
            if (RecordGreater(records[static_cast<size_t>(order[j])], records[static_cast<size_t>(order[j + gap])])) {
                std::swap(order[j], order[j + gap]);
                exchanged = true;
                ++swaps;
            }
        }
        if (!exchanged) gap /= 2;
    }
    return swaps;
}

inline void NoteAll(const std::vector<DiscRecord>& records)
{
    LoadedRecords = records.data();
    NodeCount = static_cast<int32_t>(records.size());
    // In batches, as loading takes them.
    for (int32_t first = 0; first < NodeCount; first += 100)
        NoteKeys(first, std::min(100, NodeCount - first));
}

// The whole ordering of rankit (keys while loading, ranking, gap passes) against the literal
// passes, the keys noted by note. SortRecords ends the program when nothing has to move;
// otherwise it returns the order.
inline void ExpectRecordsSortedAsLiteral(const std::vector<DiscRecord>& records, const std::string& what,
                                         void (*note)(const std::vector<DiscRecord>&) = NoteAll)
{
    std::vector<int32_t> literal;
    int64_t expected = LiteralRecordPasses(records, literal);
    std::FILE* screen = std::freopen("/dev/null", "w", stdout);
    ASSERT_NE(screen, nullptr);
    note(records);
    if (expected == 0) {
        EXPECT_EXIT(SortRecords(), testing::ExitedWithCode(0), "") << what;
        return;
    }
    SortRecords();
    ASSERT_EQ(SwapCount, expected) << what;
    ASSERT_EQ(std::vector<int32_t>(SortedOrder, SortedOrder + NodeCount), literal) << what;
    LoadedRecords = nullptr;
}

// Texts of up to the full 64 bytes over a small alphabet, so that ties are common.
inline std::string Text(std::mt19937& random, const std::string& prefix, int most)
{
    std::string text = prefix;
    int length = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < length && text.size() < 64; ++i)
        text.push_back("aAb\x81"[random() % 4]);
    return text;
}
