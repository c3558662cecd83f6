// The ordering of rankit against the exchange passes carried out literally: the same
// number of exchanges and the same final place of every record, equal keys included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "rankit/rankit.h"

namespace {

// The passes as they are described: gap halving, a pass repeated while it exchanges,
// only a pair out of order exchanged.
int64_t LiteralPasses(std::vector<uint64_t>& items)
{
    int64_t swaps = 0;
    int32_t n = static_cast<int32_t>(items.size());
    int32_t gap = n / 2;
    while (gap > 0) {
        bool exchanged = false;
        for (int32_t j = 0; j + gap < n; ++j) {
            if ((items[j] >> 32) > (items[j + gap] >> 32)) {
                std::swap(items[j], items[j + gap]);
                exchanged = true;
                ++swaps;
            }
        }
        if (!exchanged) gap /= 2;
    }
    return swaps;
}

std::vector<uint64_t> Ranked(const std::vector<uint32_t>& ranks)
{
    std::vector<uint64_t> items;
    for (size_t i = 0; i < ranks.size(); ++i) items.push_back((uint64_t{ranks[i]} << 32) | i);
    return items;
}

void ExpectSameAsLiteral(const std::vector<uint32_t>& ranks)
{
    std::vector<uint64_t> literal = Ranked(ranks), fast = Ranked(ranks);
    int64_t expected = LiteralPasses(literal);
    int32_t got = GapSortRanks(fast.data(), static_cast<int32_t>(fast.size()), false);
    ASSERT_EQ(got, expected) << "n=" << ranks.size();
    ASSERT_EQ(fast, literal) << "n=" << ranks.size();
}

TEST(RankitOrder, ExchangeCountsOfTheSmallCases)
{
    std::vector<uint64_t> cba = Ranked({2, 1, 0});
    EXPECT_EQ(GapSortRanks(cba.data(), 3, false), 3);
    std::vector<uint64_t> dcba = Ranked({3, 2, 1, 0});
    EXPECT_EQ(GapSortRanks(dcba.data(), 4, false), 4);
    std::vector<uint64_t> ordered = Ranked({0, 1, 1, 2});
    EXPECT_EQ(GapSortRanks(ordered.data(), 4, false), 0);
}

TEST(RankitOrder, SameExchangesAndPlacesAsTheLiteralPasses)
{
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        int n = 1 + static_cast<int>(random() % 700);
        // From all keys distinct to a handful of keys, so that equal keys are common.
        uint32_t distinct = 1 + static_cast<uint32_t>(random() % (round % 3 == 0 ? 4 : n));
        std::vector<uint32_t> ranks(static_cast<size_t>(n));
        for (uint32_t& r : ranks) r = static_cast<uint32_t>(random() % distinct);
        ExpectSameAsLiteral(ranks);
    }
}

TEST(RankitOrder, OrderedReversedAndInterleavedFiles)
{
    for (int n : {3, 4, 5, 64, 1000, 1025}) {
        std::vector<uint32_t> up, down, interleaved, saw;
        for (int i = 0; i < n; ++i) {
            up.push_back(static_cast<uint32_t>(i));
            down.push_back(static_cast<uint32_t>(n - i));
            // Small keys on even places, large on odd ones: the halving gaps cannot mix them.
            interleaved.push_back(static_cast<uint32_t>(i % 2 == 0 ? i / 2 : n + i / 2));
            saw.push_back(static_cast<uint32_t>(i % 7));
        }
        ExpectSameAsLiteral(up);
        ExpectSameAsLiteral(down);
        ExpectSameAsLiteral(interleaved);
        ExpectSameAsLiteral(saw);
    }
}

TEST(RankitOrder, ComparesBytesUnsignedWithoutFolding)
{
    auto record = [](const char* artist, const char* title) {
        DiscRecord r{};
        SetText(r.Artist, artist);
        SetText(r.Title, title);
        return r;
    };
    EXPECT_TRUE(RecordGreater(record("Koru", "a"), record("KORU", "a")));
    EXPECT_TRUE(RecordGreater(record("koru", "a"), record("Koru", "a")));
    EXPECT_TRUE(RecordGreater(record("Miras", "a"), record("Mira", "z")));
    EXPECT_TRUE(RecordGreater(record("\x81", "a"), record("z", "a")));
    EXPECT_TRUE(RecordGreater(record("Same", "b"), record("Same", "a")));
    EXPECT_FALSE(RecordGreater(record("Same", "a"), record("Same", "a")));
    // A damaged length reads as the capacity: nothing outside the field takes part.
    DiscRecord a = record("A", "t"), b = record("A", "t");
    a.Artist.Length = 250;
    b.Artist.Length = 64;
    std::memcpy(b.Artist.Chars, a.Artist.Chars, 64);
    EXPECT_FALSE(RecordGreater(a, b));
    EXPECT_FALSE(RecordGreater(b, a));
}

}  // namespace
