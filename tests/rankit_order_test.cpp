// The ordering of rankit against the exchange passes carried out literally: the same
// number of exchanges and the same final place of every record, equal keys included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rankit/ordering.h"
#include "rankit/rankit.h"
#include "tests/rankit_in_process.h"

namespace {

std::vector<uint64_t> Ranked(const std::vector<uint32_t>& ranks)
{
    std::vector<uint64_t> items;
    for (size_t i = 0; i < ranks.size(); ++i)
        items.push_back((uint64_t{ranks[i]} << 32) | i);
    return items;
}

// The gap passes on the run's memory.
int32_t GapSort(std::vector<uint64_t>& items)
{
    int32_t count = static_cast<int32_t>(items.size());
    if (!ReserveSortMemory(TestRun(), count)) std::abort();
    return GapSortRanks(TestRun(), items.data(), count, false);
}

void ExpectSameAsLiteral(const std::vector<uint32_t>& ranks)
{
    std::vector<uint64_t> literal = Ranked(ranks), fast = Ranked(ranks);
    int64_t expected = LiteralPasses(literal, [](uint64_t a, uint64_t b) { return (a >> 32) > (b >> 32); });
    int32_t got = GapSort(fast);
    ASSERT_EQ(got, expected) << "n=" << ranks.size();
    ASSERT_EQ(fast, literal) << "n=" << ranks.size();
}

TEST(RankitOrder, ExchangeCountsOfTheSmallCases)
{
    std::vector<uint64_t> cba = Ranked({2, 1, 0});
    EXPECT_EQ(GapSort(cba), 3);
    std::vector<uint64_t> dcba = Ranked({3, 2, 1, 0});
    EXPECT_EQ(GapSort(dcba), 4);
    std::vector<uint64_t> ordered = Ranked({0, 1, 1, 2});
    EXPECT_EQ(GapSort(ordered), 0);
}

TEST(RankitOrder, SameExchangesAndPlacesAsTheLiteralPasses)
{
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        int n = 1 + static_cast<int>(random() % 700);
        // From all keys distinct to a handful of keys, so that equal keys are common.
        uint32_t distinct = 1 + static_cast<uint32_t>(random() % (round % 3 == 0 ? 4 : n));
        std::vector<uint32_t> ranks(static_cast<size_t>(n));
        for (uint32_t& r : ranks)
            r = static_cast<uint32_t>(random() % distinct);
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

// Counts about the sizes the passes take places in (blocks of 64, windows of 4 and 8), in
// every shape, with ranks of all 32 bits: the ranks on either side of 2^31 among them. At 7
// and 13 times 128 the interleaved keys first mix at a gap of 7 or 13, past the exchanges
// worth moving items one by one.
TEST(RankitOrder, SmallCountsInEveryShapeAsTheLiteralPasses)
{
    std::mt19937 random(41);
    for (int n : {3, 4, 5, 7, 8, 9, 16, 17, 31, 63, 64, 65, 66, 128, 129, 130, 257, 300, 896, 1664}) {
        for (int shape = 0; shape < 7; ++shape) {
            SCOPED_TRACE("shape " + std::to_string(shape));
            std::vector<uint32_t> ranks;
            for (int i = 0; i < n; ++i) {
                uint32_t at = static_cast<uint32_t>(i);
                uint32_t rank[] = {7,
                                   at,
                                   static_cast<uint32_t>(n) - at,
                                   at % 2 == 0 ? at / 2 : static_cast<uint32_t>(n) + at / 2,
                                   static_cast<uint32_t>(random() % 3),
                                   static_cast<uint32_t>(random()),
                                   0x7ffffff0u + static_cast<uint32_t>(random() % 32)};
                ranks.push_back(rank[shape]);
            }
            ExpectSameAsLiteral(ranks);
        }
    }
}

// The ways the passes take the gaps of fewer chains depend on the exchanges of the gap
// before, which only larger files of keys in no order give, or keys laid out against the
// gaps: here the rows of the gap of 7 in the order of their numbers read backwards in
// binary, so that every gap up to 7 mixes two halves of its chains in the worst order, and
// the chains of 7 take more exchanges than moving items one by one is worth.
TEST(RankitOrder, LargerFilesAsTheLiteralPasses)
{
    std::mt19937 random(43);
    for (int n : {4096, 12000}) {
        for (uint32_t distinct : {3u, static_cast<uint32_t>(n)}) {
            std::vector<uint32_t> ranks;
            for (int i = 0; i < n; ++i)
                ranks.push_back(static_cast<uint32_t>(random() % distinct));
            ExpectSameAsLiteral(ranks);
        }
    }
    std::vector<uint32_t> against;
    for (uint32_t at = 0; at < 7 * 128; ++at) {
        uint32_t row = at / 7, backwards = 0;
        for (int bit = 0; bit < 7; ++bit)
            backwards |= ((row >> bit) & 1) << (6 - bit);
        against.push_back(backwards * 7 + at % 7);
    }
    ExpectSameAsLiteral(against);
}

TEST(RankitOrder, ComparesBytesUnsignedWithoutFolding)
{
    auto RecordGreater = [](const DiscRecord& a, const DiscRecord& b) { return CompareRecords(a, b) > 0; };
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

TEST(RankitOrder, RecordsInEveryShapeAsTheLiteralPasses)
{
    std::mt19937 random(29);
    const std::string shared = "The Very Long Shared Name Of An Orchestra And Choir ";  // 52 bytes
    for (int round = 0; round < 120; ++round) {
        int n = 3 + static_cast<int>(random() % 500);
        std::vector<DiscRecord> records;
        for (int i = 0; i < n; ++i) {
            switch (round % 4) {
            case 0:
                records.push_back(Disc(Text(random, "", 20), Text(random, "", 12)));
                break;
            // Long shared prefixes: ties past the first 16 artist bytes and 8 title bytes.
            case 1:
                records.push_back(Disc(Text(random, shared, 12), Text(random, "Symphony No. ", 3)));
                break;
            case 2:
                records.push_back(Disc(shared + "X", "Same Title"));
                break;  // all keys equal
            case 3:
                records.push_back(Disc(Text(random, shared.substr(0, random() % 53), 3), ""));
                break;
            }
        }
        EXPECT_EQ(SortedAsLiteral(records), "") << "round " << round;

        // The same records in order, and in reverse order.
        std::vector<int32_t> order;
        LiteralRecordPasses(records, order);
        std::vector<DiscRecord> sorted, reversed;
        for (int32_t k : order)
            sorted.push_back(records[static_cast<size_t>(k)]);
        reversed.assign(sorted.rbegin(), sorted.rend());
        EXPECT_EQ(SortedAsLiteral(sorted), "") << "sorted, round " << round;
        EXPECT_EQ(SortedAsLiteral(reversed), "") << "reversed, round " << round;
    }
}

// Keys that tie for a long beginning and differ anywhere after it, in either text: the
// ranking reads a node's words from its columns and its record by turns, and each text's
// words past the first from a different place.
TEST(RankitOrder, TextsThatDifferAnywhereAfterALongBeginningAsTheLiteralPasses)
{
    std::mt19937 random(31);
    const std::string shared = "The Very Long Shared Name Of An Orchestra And Choir, Its Soloists";  // 65 bytes
    for (int round = 0; round < 60; ++round) {
        int n = 3 + static_cast<int>(random() % 400);
        std::vector<DiscRecord> records;
        for (int i = 0; i < n; ++i) {
            // Every other round one artist, so that the titles decide.
            std::string artist = round % 2 == 0 ? shared : Text(random, shared.substr(0, 16 + random() % 49), 2);
            DiscRecord r = Disc(artist, Text(random, shared.substr(0, random() % 65), 2));
            if (random() % 16 == 0) r.Title.Length = static_cast<uint8_t>(64 + random() % 192);
            if (random() % 16 == 0) r.Artist.Length = static_cast<uint8_t>(64 + random() % 192);
            records.push_back(r);
        }
        EXPECT_EQ(SortedAsLiteral(records), "") << "round " << round;
    }
}

// A file cut short or grown while rankit has it mapped is never written back: the rewrite
// ends with error 100 and the file is as the other program left it, with no new file beside it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loads the data file of dir, changes it, sorts it: the outcome of the sort.
Outcome SortChangedFile(const std::string& dir, const std::string& bytes, bool shrink)
{
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || chdir(dir.c_str()) != 0) return Failure(-1, dir, "cannot go there");
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return Failure(-1, "/dev/null", "cannot open");
    SortRun& run = TestRun();
    run.Name = "ALBRY.DAT";
    Outcome outcome = LoadRecords(run);
    if (outcome.End == Ending::Going) {
        if (shrink) {
            if (truncate("ALBRY.DAT", static_cast<off_t>(bytes.size() / 3)) != 0) outcome = Failure(-1, dir, "cut");
        } else {
            std::ofstream("ALBRY.DAT", std::ios::binary | std::ios::app) << bytes.substr(0, RecordSize);
        }
    }
    if (outcome.End == Ending::Going) outcome = SortAndRewrite(run);
    UnmapRecords(run);
    if (chdir(here) != 0) return Failure(-1, here, "cannot go back");
    return outcome;
}

void SortChangedFileBothWays(const std::vector<DiscRecord>& records)
{
    std::string bytes(reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
    for (bool shrink : {true, false}) {
        SCOPED_TRACE((shrink ? "shrunk, " : "grown, ") + std::to_string(records.size()) + " records");
        char pattern[] = "/tmp/rankit-changed-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        std::string dir = pattern;
        std::ofstream(dir + "/ALBRY.DAT", std::ios::binary) << bytes;
        Outcome outcome = SortChangedFile(dir, bytes, shrink);
        EXPECT_TRUE(outcome.End == Ending::Failed) << outcome.What;
        EXPECT_EQ(outcome.Error, 100);
        EXPECT_NE(outcome.What.find("changed while"), std::string::npos) << outcome.What;
        std::string left = ReadFile(dir + "/ALBRY.DAT");
        if (shrink)
            EXPECT_EQ(left, bytes.substr(0, bytes.size() / 3));
        else
            EXPECT_EQ(left, bytes + bytes.substr(0, RecordSize));
        EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0) << "a new file was left";
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

// From 4096 records on, the file is written while workers sort it, and mended where equal keys
// (here in threes, their notes differing) end in another order.
TEST(RankitOrder, FileChangedWhileMappedIsNotWritten)
{
    for (int count : {3000, 12000}) {
        std::vector<DiscRecord> records;
        for (int i = 0; i < count; ++i) {
            records.push_back(Disc("Artist " + std::to_string((count - i) / 3), "T"));
            SetText(records.back().Notes[0], std::string(static_cast<size_t>(i % 70), 'n'));
        }
        SortChangedFileBothWays(records);
    }
}

}  // namespace
