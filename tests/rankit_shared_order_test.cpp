// The ordering with the key taking and the ranking shared among worker threads (more than
// 2048 records), against the literal passes. The workers, once started, serve the rest of
// this program, so it has only such cases.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rankit/ordering.h"
#include "rankit/rankit.h"
#include "rankit/workers.h"
#include "tests/rankit_in_process.h"

namespace {

class RankitSharedOrder : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As many as a machine with four idle CPUs gets, whatever this one has free.
        StartWorkers(TestRun(), 4);
    }
    void SetUp() override
    {
        if (WorkerCount(TestRun()) < 2) GTEST_SKIP() << "no worker thread could be started";
    }
};

const std::string Shared = "The Very Long Shared Name Of An Orchestra And Choir Of The";  // 58 bytes

struct Shape {
    const char* Name;
    DiscRecord (*Make)(std::mt19937& random, int i, int n);
};

const Shape Shapes[] = {
    // A few dozen keys: long runs of equal keys, split by the ranking's radix passes.
    {"few keys", [](std::mt19937& r, int, int) { return Disc(Text(r, "", 2), Text(r, "", 2)); }},
    // Artists that tie in their first 56 bytes and differ up to the 64th.
    {"long shared artists",
     [](std::mt19937& r, int, int) { return Disc(Text(r, Shared.substr(0, 56), 8), Text(r, "", 2)); }},
    // One artist a beginning of the other: the lengths decide.
    {"artists cut short", [](std::mt19937& r, int, int) { return Disc(Shared.substr(0, r() % 59), Text(r, "", 1)); }},
    // One artist; titles that tie for 60 bytes.
    {"long shared titles",
     [](std::mt19937& r, int, int) { return Disc(Shared.substr(0, 40), Text(r, Shared.substr(0, 60), 4)); }},
    // All keys equal but the last, which goes first: every equal key moves.
    {"all equal but the last",
     [](std::mt19937&, int i, int n) {
         return i + 1 < n ? Disc(std::string(64, 'x'), std::string(64, 'y')) : Disc("A", "");
     }},
    // Lengths beyond the capacity read as the capacity.
    {"damaged lengths",
     [](std::mt19937& r, int, int) {
         DiscRecord d = Disc(Text(r, Shared.substr(0, 56), 8), Text(r, Shared.substr(0, 60), 4));
         if (r() % 3 == 0) d.Artist.Length = static_cast<uint8_t>(64 + r() % 192);
         if (r() % 3 == 0) d.Title.Length = static_cast<uint8_t>(64 + r() % 192);
         return d;
     }},
};

TEST_F(RankitSharedOrder, ManyTiesAndLongSharedBeginningsAsTheLiteralPasses)
{
    std::mt19937 random(41);
    for (const Shape& shape : Shapes) {
        for (int n : {2049, 4500, 6000}) {
            std::vector<DiscRecord> records;
            for (int i = 0; i < n; ++i)
                records.push_back(shape.Make(random, i, n));
            std::string what = std::string(shape.Name) + ", " + std::to_string(n) + " records";
            EXPECT_EQ(SortedAsLiteral(records), "") << what << ", keys taken on one thread";
            EXPECT_EQ(SortedAsLiteral(records, NoteOnWorkers), "") << what << ", keys taken on the workers";
        }
    }
}

// Held workers: no step of the ordering waits for them, and a shared job that none of them
// comes to in time runs once, on the thread that shares it.
std::atomic<bool> Held{false};
std::atomic<int> Holding{0};
std::atomic<int> JobRuns{0};
std::atomic<bool> RunElsewhere{false};
std::thread::id Sharer;

void HoldJob(SortRun&)
{
    Holding.fetch_add(1);
    while (Held.load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    Holding.fetch_sub(1);
}

void CountingJob(SortRun&)
{
    if (std::this_thread::get_id() != Sharer) RunElsewhere.store(true);
    JobRuns.fetch_add(1);
}

TEST_F(RankitSharedOrder, HeldWorkersAreNotWaitedFor)
{
    SortRun& run = TestRun();
    Sharer = std::this_thread::get_id();
    Held.store(true);
    ForkWorkers(run, HoldJob);  // never joined: the next fork leaves it behind
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Holding.load() < WorkerCount(run) - 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    bool allHeld = Holding.load() == WorkerCount(run) - 1;

    std::mt19937 random(43);
    for (const Shape& shape : Shapes) {
        std::vector<DiscRecord> records;
        for (int i = 0; i < 4500; ++i)
            records.push_back(shape.Make(random, i, 4500));
        EXPECT_EQ(SortedAsLiteral(records, NoteOnWorkers), "") << shape.Name << ", the workers held";
    }
    JobRuns.store(0);
    ShareOnWorkers(run, CountingJob);
    EXPECT_EQ(JobRuns.load(), 1);
    if (allHeld) {
        EXPECT_FALSE(RunElsewhere.load()) << "a held worker ran the job";
    }

    // Let go, they come to the jobs again.
    Held.store(false);
    while (Holding.load() > 0)
        std::this_thread::yield();
    std::vector<DiscRecord> records;
    for (int i = 0; i < 6000; ++i)
        records.push_back(Shapes[0].Make(random, i, 6000));
    EXPECT_EQ(SortedAsLiteral(records, NoteOnWorkers), "") << "the workers let go";
    JobRuns.store(0);
    ShareOnWorkers(run, CountingJob);
    EXPECT_GE(JobRuns.load(), 1);
    EXPECT_LE(JobRuns.load(), WorkerCount(run));
}

}  // namespace
