// rankit on large files, where worker threads share the sort and the file is written while the
// gap passes run: pinned to one CPU, to two, or free to use all of them, it must leave the
// same bytes and the same screen, equal to a model of the exchange passes and the working
// buffer, and fail the same way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "collection/disc_record.h"
#include "platform/lock.h"
#include "rankit/rankit.h"
#include "tests/harness/screen_harness.h"
#include "tests/open_gate.h"
#include "tests/rankit_literal.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// The model. Keys: the artist's bytes, then the title's, compared unsigned up to their lengths
// (a length beyond the capacity read as the capacity).
template <int Capacity>
std::string_view KeyText(const CountedText<Capacity>& text)
{
    return {text.Chars, static_cast<size_t>(std::min<int>(text.Length, Capacity))};
}

int CompareKeys(const DiscRecord& a, const DiscRecord& b)
{
    auto unsignedOrder = [](std::string_view x, std::string_view y) {
        int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        return c != 0 ? c : static_cast<int>(x.size()) - static_cast<int>(y.size());
    };
    int c = unsignedOrder(KeyText(a.Artist), KeyText(b.Artist));
    return c != 0 ? c : unsignedOrder(KeyText(a.Title), KeyText(b.Title));
}

// Each chain of a gap ends stably sorted by the passes, the exchanges being its out-of-order
// pairs: a merge sort that counts them.
int64_t SortCounting(std::vector<std::pair<int32_t, int32_t>>& items, size_t lo, size_t hi,
                     std::vector<std::pair<int32_t, int32_t>>& scratch)
{
    if (hi - lo < 2) return 0;
    size_t mid = (lo + hi) / 2;
    int64_t count = SortCounting(items, lo, mid, scratch) + SortCounting(items, mid, hi, scratch);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        if (items[j].first < items[i].first) {
            count += static_cast<int64_t>(mid - i);
            scratch[k++] = items[j++];
        } else {
            scratch[k++] = items[i++];
        }
    }
    while (i < mid)
        scratch[k++] = items[i++];
    while (j < hi)
        scratch[k++] = items[j++];
    std::copy(scratch.begin() + static_cast<long>(lo), scratch.begin() + static_cast<long>(hi),
              items.begin() + static_cast<long>(lo));
    return count;
}

struct ModelSort {
    std::vector<int32_t> Order;  // the record at each place
    int64_t Exchanges = 0;
};

ModelSort ModelOrder(const std::vector<DiscRecord>& records)
{
    int32_t n = static_cast<int32_t>(records.size());
    std::vector<int32_t> byKey(records.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&](int32_t a, int32_t b) {
        return CompareKeys(records[static_cast<size_t>(a)], records[static_cast<size_t>(b)]) < 0;
    });
    std::vector<int32_t> rank(records.size());
    for (int32_t p = 0; p < n; ++p) {
        bool tie = p > 0 &&
                   CompareKeys(records[static_cast<size_t>(byKey[p - 1])], records[static_cast<size_t>(byKey[p])]) == 0;
        rank[static_cast<size_t>(byKey[p])] = tie ? rank[static_cast<size_t>(byKey[p - 1])] : p;
    }
    std::vector<std::pair<int32_t, int32_t>> items, chain, scratch(records.size());
    for (int32_t i = 0; i < n; ++i)
        items.emplace_back(rank[static_cast<size_t>(i)], i);
    ModelSort model;
    for (int32_t gap = n / 2; gap > 0; gap /= 2) {
        for (int32_t c = 0; c < gap; ++c) {
            chain.clear();
            for (int32_t j = c; j < n; j += gap)
                chain.push_back(items[static_cast<size_t>(j)]);
            model.Exchanges += SortCounting(chain, 0, chain.size(), scratch);
            for (int32_t j = c, m = 0; j < n; j += gap)
                items[static_cast<size_t>(j)] = chain[static_cast<size_t>(m++)];
        }
    }
    for (const auto& item : items)
        model.Order.push_back(item.second);
    return model;
}

// The order of the keys alone, equal keys in file order.
std::vector<int32_t> KeyOrder(const std::vector<DiscRecord>& records)
{
    std::vector<int32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return CompareKeys(records[static_cast<size_t>(a)], records[static_cast<size_t>(b)]) < 0;
    });
    return order;
}

// The file written from the order through one working buffer, zeroed at first, that takes each
// text only up to its length.
template <int Capacity>
void CopyUpToLength(CountedText<Capacity>& to, const CountedText<Capacity>& from)
{
    int n = std::min<int>(from.Length, Capacity);
    std::memcpy(to.Chars, from.Chars, static_cast<size_t>(n));
    to.Length = static_cast<uint8_t>(n);
}

std::string ModelFile(const std::vector<DiscRecord>& records, const std::vector<int32_t>& order)
{
    DiscRecord work;
    std::memset(&work, 0, sizeof work);
    std::string file;
    for (size_t place = 0; place < order.size(); ++place) {
        const DiscRecord& from = records[static_cast<size_t>(order[place])];
        work.RecNo = static_cast<int16_t>(place + 1);
        CopyUpToLength(work.Title, from.Title);
        CopyUpToLength(work.Artist, from.Artist);
        work.MediaType = from.MediaType;
        for (int k = 0; k < 4; ++k)
            CopyUpToLength(work.Notes[k], from.Notes[k]);
        file.append(reinterpret_cast<const char*>(&work), sizeof work);
    }
    return file;
}

// The records of the files: every byte random at first, so that the bytes after each text's
// length are junk, then the keys set; notes of random length up to notesMost, now and then a
// damaged one (read as the full 70) unless notesMost is below 70.
DiscRecord Junked(std::mt19937& random, const std::string& artist, const std::string& title, int notesMost)
{
    DiscRecord r;
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        bytes[i] = static_cast<unsigned char>(random());
    SetText(r.Artist, artist);
    SetText(r.Title, title);
    for (auto& note : r.Notes)
        note.Length = static_cast<uint8_t>(notesMost == 70 && random() % 60 == 0 ? 71 + random() % 185
                                                                                 : random() % (notesMost + 1));
    return r;
}

DiscRecord FullNotes(DiscRecord r)
{
    for (auto& note : r.Notes)
        note.Length = 70;
    return r;
}

const std::string Shared = "The Very Long Shared Name Of An Orchestra And Choir Of The";  // 58 bytes

std::string Numbered(const char* prefix, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", prefix, number);
    return text;
}

// Equal keys at the first places, in a run across the block of 2048 records, and at the very
// end, each run followed by a long stretch of short notes that keep what the run left in the
// buffer: the mending goes on through them (to the end of the file, for the last ones).
std::vector<DiscRecord> RunsAndShortStretches(std::mt19937& random, int n)
{
    std::vector<DiscRecord> records;
    auto runOf = [&](int key, int count) {
        for (int k = 0; k < count; ++k)
            records.push_back(Junked(random, Numbered("K", key), "t", 70));
    };
    int block = std::min(2048, n / 3);
    runOf(0, 3);
    for (int p = 3; p < block - 60; ++p)
        records.push_back(Junked(random, Numbered("K", p), "t", 70));
    runOf(block - 60, 120);
    int stretchEnd = std::min(block + 60 + 5000, n / 2);
    for (int p = block + 60; p < stretchEnd; ++p)
        records.push_back(Junked(random, Numbered("K", p), "t", 2));
    records.push_back(FullNotes(Junked(random, Numbered("K", stretchEnd), "t", 70)));
    for (int p = stretchEnd + 1; p < n - 203; ++p)
        records.push_back(Junked(random, Numbered("K", p), "t", 70));
    runOf(n - 203, 50);
    for (int p = n - 153; p < n - 3; ++p)
        records.push_back(Junked(random, Numbered("K", p), "t", 1));
    runOf(n - 3, 3);
    // In an order where the passes move the equal keys of the first and the last place.
    for (int tries = 0; tries < 100; ++tries) {
        std::shuffle(records.begin(), records.end(), random);
        std::vector<int32_t> passes = ModelOrder(records).Order, kept = KeyOrder(records);
        if (passes.front() != kept.front() && passes.back() != kept.back()) break;
    }
    return records;
}

std::vector<DiscRecord> FewKeys(std::mt19937& random, int n)
{
    std::vector<DiscRecord> records;
    for (int i = 0; i < n; ++i)
        records.push_back(Junked(random, std::string("Band ").append(std::to_string(random() % 40)),
                                 std::string("T").append(std::to_string(random() % 3)),
                                 70));  // not "T" + ...: GCC 12 -Wrestrict
    return records;
}

std::vector<DiscRecord> AllEqual(std::mt19937& random, int n)
{
    std::vector<DiscRecord> records;
    for (int i = 0; i < n; ++i)
        records.push_back(Junked(random, Shared, "Same", 70));
    return records;
}

std::vector<DiscRecord> AllEqualButTheLast(std::mt19937& random, int n)
{
    std::vector<DiscRecord> records = AllEqual(random, n - 1);
    records.push_back(Junked(random, "A", "", 70));
    return records;
}

// Now and then a damaged length, read as 64: the key takes the junk after the text.
std::vector<DiscRecord> LongSharedBeginnings(std::mt19937& random, int n)
{
    std::vector<DiscRecord> records;
    for (int i = 0; i < n; ++i) {
        DiscRecord r =
            Junked(random, Text(random, Shared.substr(0, 56), 8), Text(random, Shared.substr(0, 50), 14), 70);
        if (random() % 200 == 0) r.Artist.Length = static_cast<uint8_t>(65 + random() % 191);
        if (random() % 200 == 0) r.Title.Length = static_cast<uint8_t>(65 + random() % 191);
        records.push_back(r);
    }
    return records;
}

std::vector<DiscRecord> ReversedPairs(std::mt19937& random, int n)
{
    std::vector<DiscRecord> records;
    for (int i = 0; i < n; ++i)
        records.push_back(Junked(random, Numbered("Artist ", (n - i) / 2), "", 70));
    return records;
}

struct Shape {
    const char* Name;
    int Records;
    std::vector<DiscRecord> (*Make)(std::mt19937& random, int n);
    size_t Fragment = 0;  // bytes after the last record, too few for one: not read, not written
};

const Shape Shapes[] = {
    {"runs at the ends and across a block, long stretches after them", 12000, RunsAndShortStretches},
    {"few keys", 20000, FewKeys},
    {"all keys equal", 10000, AllEqual},
    {"all keys equal but the last", 10000, AllEqualButTheLast},
    {"long shared beginnings, the most records", MaxSortRecords, LongSharedBeginnings},
    {"reversed pairs, a fragment after them", 16384, ReversedPairs, 200},
    {"few keys, as many records as start the workers", 8192, FewKeys},
};

TEST(RankitWorkersModel, ModelIsTheLiteralPasses)
{
    std::mt19937 random(3);
    for (const Shape& shape : Shapes) {
        for (int n : {12, 100, 613}) {
            std::vector<DiscRecord> records = shape.Make(random, n);
            std::vector<int32_t> literal;
            int64_t exchanges = LiteralRecordPasses(records, literal);
            ModelSort model = ModelOrder(records);
            EXPECT_EQ(model.Exchanges, exchanges) << shape.Name << ", " << n;
            EXPECT_EQ(model.Order, literal) << shape.Name << ", " << n;
        }
    }
}

std::string Bytes(const std::vector<DiscRecord>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int UsableCpus()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The first count CPUs of those this test may use; with count 0 all of them.
cpu_set_t FirstCpus(int count)
{
    cpu_set_t all, first;
    CPU_ZERO(&first);
    if (sched_getaffinity(0, sizeof all, &all) != 0) CPU_ZERO(&all);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all) && (count == 0 || taken++ < count)) CPU_SET(cpu, &first);
    }
    return first;
}

constexpr int AllCpus = 0;

// What a run leaves: its exit code, its screen, the directory.
struct Outcome {
    int Exit = -1;
    std::vector<std::string> Rows;  // rows 1 to 9; the free memory (not rankit's) masked on row 8
    std::string Screen;
    int CursorCol = 0, CursorRow = 0;
    std::string File;
    std::vector<std::string> Stray;
};

// Where a file differs from what it should be: "" where it does not.
std::string FirstDifference(const std::string& got, const std::string& want)
{
    if (got == want) return "";
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return std::to_string(got.size()) + " bytes for " + std::to_string(want.size()) +
           ", the first difference in record " + std::to_string(at / RecordSize + 1) + " at byte " +
           std::to_string(at % RecordSize);
}

class RankitWorkers : public testing::Test {
protected:
    void SetUp() override
    {
        if (UsableCpus() < 2) GTEST_SKIP() << "a single CPU: rankit starts no workers";
        Dir = MakeTempDir("rankit-workers");
    }
    void TearDown() override
    {
        if (Dir.empty()) return;
        chmod(Dir.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
    std::string DataPath() const { return Dir + "/ALBRY.DAT"; }

    // Starts rankit on the first cpus CPUs this test may use, or on all.
    Terminal* Start(int cpus, const std::function<void()>& inChild)
    {
        LaunchOptions options;
        options.Program = BinPath("rankit");
        options.Directory = Dir;
        cpu_set_t set = FirstCpus(cpus);
        options.InChild = [set, inChild] {
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(125);
            if (inChild) inChild();
        };
        return StartProgram(options);
    }

    // Waits for the end of the run and takes what it left.
    Outcome Finish(Terminal* term)
    {
        Outcome outcome;
        EXPECT_TRUE(WaitExit(term, 120000));
        Settle(term, 100, 2000);
        outcome.Exit = ExitCode(term);
        for (int row = 1; row <= 9; ++row)
            outcome.Rows.push_back(RowText(term, row));
        std::string& memory = outcome.Rows[7];
        for (size_t at = memory.find("You have "); at != std::string::npos && at + 9 < memory.size() &&
                                                   std::isdigit(static_cast<unsigned char>(memory[at + 9]));)
            memory.erase(at + 9, 1);
        outcome.Screen = ScreenText(term);
        CursorPosition(term, outcome.CursorCol, outcome.CursorRow);
        StopProgram(term);
        outcome.File = ReadFile(DataPath());
        outcome.Stray = StrayFiles();
        return outcome;
    }

    Outcome Run(const std::string& bytes, int cpus, const std::function<void()>& inChild = nullptr)
    {
        std::ofstream(DataPath(), std::ios::binary | std::ios::trunc) << bytes;
        return Finish(Start(cpus, inChild));
    }

    std::vector<std::string> StrayFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir))
            if (entry.path().filename() != "ALBRY.DAT" && entry.path().filename() != LockFileName)
                names.push_back(entry.path().filename().string());
        return names;
    }

    std::string Dir;
};

std::string Row(const Outcome& outcome, int row) { return outcome.Rows[static_cast<size_t>(row - 1)]; }

bool Starts(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// One CPU: no workers; two, or all: one worker beside the main thread (the most rankit takes).
TEST_F(RankitWorkers, SameBytesAndScreenOnOneTwoAndAllCpus)
{
    std::mt19937 random(11);
    for (const Shape& shape : Shapes) {
        SCOPED_TRACE(shape.Name);
        std::vector<DiscRecord> records = shape.Make(random, shape.Records);
        std::string bytes = Bytes(records) + std::string(shape.Fragment, '\x5a');
        ModelSort model = ModelOrder(records);
        std::string expected = model.Exchanges == 0 ? bytes : ModelFile(records, model.Order);
        Outcome runs[] = {Run(bytes, 1), Run(bytes, 2), Run(bytes, AllCpus)};
        const char* names[] = {"one CPU", "two CPUs", "all CPUs"};
        for (int k = 0; k < 3; ++k) {
            const Outcome& run = runs[k];
            SCOPED_TRACE(names[k]);
            EXPECT_EQ(run.Exit, 0) << run.Screen;
            EXPECT_EQ(FirstDifference(run.File, expected), "") << "the file is not the model's";
            EXPECT_TRUE(run.Stray.empty()) << run.Stray.front();
            EXPECT_TRUE(Starts(Row(run, 3), "Records loaded: " + std::to_string(records.size()) + " "));
            if (model.Exchanges == 0) {
                EXPECT_TRUE(Starts(Row(run, 5), "File doesn't need to be sorted, exiting"));
            } else {
                EXPECT_TRUE(Starts(Row(run, 4), "Sorted : " + std::to_string(model.Exchanges) + " ")) << Row(run, 4);
                EXPECT_TRUE(Starts(Row(run, 1), "Rewriting sorted datafile."));
                EXPECT_TRUE(Starts(Row(run, 5), "Rewritten: " + std::to_string(records.size()) + " "));
            }
            if (k == 0) continue;
            for (int row = 1; row <= 9; ++row)
                EXPECT_EQ(Row(runs[0], row), Row(run, row)) << "row " << row;
            EXPECT_EQ(runs[0].CursorCol, run.CursorCol);
            EXPECT_EQ(runs[0].CursorRow, run.CursorRow);
        }
    }
}

std::function<void()> DataLimit(rlim_t bytes)
{
    return [bytes] {
        rlimit data{bytes, bytes};
        if (setrlimit(RLIMIT_DATA, &data) != 0) _exit(124);
    };
}

// The free memory rankit shows on row 8, or -1.
int64_t ShownFreeMemory(const std::string& screen)
{
    size_t at = screen.find("You have ");
    return at == std::string::npos ? -1 : std::atoll(screen.c_str() + at + 9);
}

// A data limit that leaves the sort a little more than the file needs: it goes ahead on all
// CPUs as on one.
TEST_F(RankitWorkers, TightMemorySortsOnAllCpusAsOnOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own mappings exceed a data limit";
#endif
    std::mt19937 random(7);
    std::vector<DiscRecord> records = ReversedPairs(random, 8192);
    std::string bytes = Bytes(records);
    ModelSort model = ModelOrder(records);
    std::string expected = ModelFile(records, model.Order);
    // What rankit takes of the limit before it measures, from a run under a large one.
    constexpr rlim_t Large = rlim_t{64} << 20;
    int64_t free = ShownFreeMemory(Run(bytes, 1, DataLimit(Large)).Screen);
    ASSERT_GT(free, 0);
    int64_t need = int64_t{NodeSize} * static_cast<int64_t>(records.size()) + MemoryMargin;
    rlim_t tight = Large - static_cast<rlim_t>(free) + static_cast<rlim_t>(need) + 100 * 1024;
    Outcome alone = Run(bytes, 1, DataLimit(tight)), shared = Run(bytes, AllCpus, DataLimit(tight));
    for (const Outcome* run : {&alone, &shared}) {
        const char* how = run == &alone ? "one CPU" : "all CPUs";
        EXPECT_EQ(run->Exit, 0) << how << "\n" << run->Screen;
        EXPECT_EQ(FirstDifference(run->File, expected), "") << how << ": the file is not the model's";
    }
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(Row(alone, row), Row(shared, row)) << "row " << row;
}

// A failure while the file is written during the gap passes shows what it shows without the
// workers: the sort's final count and the rewrite's rows first, then the error. Nothing of
// the new file is left, and the data file is as it was.
struct FailureCase {
    const char* Name;
    int64_t SizeLimit;  // bytes the new file may reach
};

class RankitWorkersFailure : public RankitWorkers {
protected:
    void SetUp() override
    {
        RankitWorkers::SetUp();
        std::mt19937 random(23);
        Records = FewKeys(random, 10000);
        Before = Bytes(Records);
        Model = ModelOrder(Records);
    }
    void ExpectSameFailure(const Outcome& alone, const Outcome& shared, int exitCode)
    {
        for (const Outcome* run : {&alone, &shared}) {
            const char* how = run == &alone ? "one CPU" : "all CPUs";
            EXPECT_EQ(run->Exit, exitCode) << how << "\n" << run->Screen;
            EXPECT_NE(run->Screen.find("runtime error " + std::to_string(exitCode)), std::string::npos) << how << "\n"
                                                                                                        << run->Screen;
            EXPECT_TRUE(Starts(Row(*run, 1), "Rewriting sorted datafile.")) << how << ": " << Row(*run, 1);
            EXPECT_TRUE(Starts(Row(*run, 4), "Sorted : " + std::to_string(Model.Exchanges) + " "))
                << how << ": " << Row(*run, 4);
            EXPECT_TRUE(Starts(Row(*run, 5), "Rewritten: ")) << how << ": " << Row(*run, 5);
            EXPECT_EQ(FirstDifference(run->File, Before), "") << how << ": the data file changed";
            EXPECT_TRUE(run->Stray.empty()) << how << ": " << run->Stray.front();
        }
        // On one CPU row 5 may show the rewrite's progress, and the error follows it there.
        for (int row : {1, 2, 3, 4, 7, 8, 9})
            EXPECT_EQ(Row(alone, row), Row(shared, row)) << "row " << row;
    }

    std::vector<DiscRecord> Records;
    std::string Before;
    ModelSort Model;
};

TEST_F(RankitWorkersFailure, FileSizeLimitInTheEarlyWrite)
{
    int64_t size = static_cast<int64_t>(Before.size());
    const FailureCase cases[] = {
        {"within the first block", 100000},
        {"in the middle", size / 2},
        {"one byte short", size - 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto limited = [limit = c.SizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(124);
        };
        Outcome alone = Run(Before, 1, limited), shared = Run(Before, AllCpus, limited);
        ExpectSameFailure(alone, shared, 101);
    }
}

// A user who may not replace the data file: it is read-only, or the directory is closed so
// that the new file beside it cannot be made.
TEST_F(RankitWorkersFailure, FileOrDirectoryClosedToTheUser)
{
    Unprivileged who;
    if (!FindUnprivileged(who)) GTEST_SKIP() << NoUnprivileged;
    struct AccessCase {
        const char* Name;
        mode_t Directory, File;
    };
    const AccessCase cases[] = {{"the directory closed", 0555, 0666}, {"the data file read-only", 0755, 0444}};
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set in the child, once the data file is written afresh for the run.
        auto closed = [who, c, dir = Dir, data = DataPath()] {
            if (chmod(data.c_str(), c.File) != 0 || chmod(dir.c_str(), c.Directory) != 0) _exit(123);
            DropPrivileges(who);
        };
        Outcome alone = Run(Before, 1, closed);
        ASSERT_EQ(chmod(Dir.c_str(), 0700) | chmod(DataPath().c_str(), 0600), 0);
        Outcome shared = Run(Before, AllCpus, closed);
        ASSERT_EQ(chmod(Dir.c_str(), 0700) | chmod(DataPath().c_str(), 0600), 0);
        ExpectSameFailure(alone, shared, 5);
    }
}

// A file cut short, grown, overwritten or replaced by another program while rankit has it:
// never written back. The moments are made exact by holding rankit in its opens of the data
// file (fanotify permission events, for root): after the load, as it checks that it may write
// the file (the sort under way, nothing written yet); once the new file is written, as it
// releases the old one; or once the new file is flushed, as it checks the old one right
// before the new one takes its place.
enum class Moment { BeforeTheRewrite, AfterTheRewrite, AfterTheFlush };
// Replaced: by a file of the same size, its records in reverse order. Overwritten: the
// reversed records written in place, through a descriptor the other program opened before.
enum class Change { CutShort, Grown, Replaced, Overwritten };

struct ChangeCase {
    const char* Name;
    Moment When;
    Change What;
};

// The data file as the other program leaves it.
std::string Changed(const std::string& bytes, Change what)
{
    switch (what) {
    case Change::CutShort:
        return bytes.substr(0, bytes.size() / 3);
    case Change::Grown:
        return bytes + std::string(RecordSize, '\0');
    case Change::Replaced:
    case Change::Overwritten:
        break;
    }
    std::string reversed;
    for (size_t at = bytes.size(); at >= RecordSize; at -= RecordSize)
        reversed.append(bytes, at - RecordSize, RecordSize);
    return reversed;
}

// The other program's descriptor of the file.
struct Descriptor {
    int Fd = -1;
    ~Descriptor()
    {
        if (Fd >= 0) close(Fd);
    }
};

class RankitWorkersChange : public RankitWorkers {
protected:
    // Runs rankit on bytes and changes the file at the moment, letting every open through.
    // False when fanotify cannot hold the opens here; MomentCame tells whether the moment came.
    // (This process opens the file not once meanwhile: it would wait for itself. The other
    // program's descriptor for the writes in place is opened before.)
    bool RunChanged(const std::string& bytes, int cpus, const ChangeCase& c, Outcome& outcome)
    {
        std::ofstream(DataPath(), std::ios::binary | std::ios::trunc) << bytes;
        Descriptor other{open(DataPath().c_str(), O_WRONLY | O_CLOEXEC)};
        OpenGate gate;
        if (other.Fd < 0 || !WatchOpens(gate, DataPath())) return false;
        Terminal* term = Start(cpus, nullptr);
        int opens = 0, withNewFile = 0;  // rankit's opens, and of them those while its new file is there
        bool changed = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!WaitUntil(
                   term, [&] { return ExitCode(term) >= 0 || TermSignal(term) != 0; }, 1) &&
               std::chrono::steady_clock::now() < end) {
            fanotify_event_metadata event;
            if (!NextOpen(gate, 10, event)) continue;
            // Only rankit's opens count (its working directory is the test's).
            if (OpenedFrom(event, Dir)) {
                ++opens;
                if (!StrayFiles().empty()) ++withNewFile;
            }
            bool now = false;
            // The opens: to lock the file, to load it, to check that it may be written.
            if (!changed && c.When == Moment::BeforeTheRewrite && opens == 3) {
                now = true;
                EXPECT_TRUE(WaitForText(term, "Sorted : ", 4, 5000)) << ScreenText(term);
            }
            if (!changed && c.When != Moment::BeforeTheRewrite &&
                withNewFile == (c.When == Moment::AfterTheRewrite ? 1 : 2)) {
                now = true;
                std::string all = "Rewritten: " + std::to_string(bytes.size() / RecordSize);
                EXPECT_TRUE(WaitForText(term, all, 5, 5000)) << ScreenText(term);
            }
            if (now) {
                // Without opening the file being held: a truncate, or a rename over it.
                std::string left = Changed(bytes, c.What);
                if (c.What == Change::Replaced) {
                    std::ofstream(Dir + "/replacement", std::ios::binary) << left;
                    EXPECT_EQ(rename((Dir + "/replacement").c_str(), DataPath().c_str()), 0);
                } else if (c.What == Change::Overwritten) {
                    EXPECT_EQ(pwrite(other.Fd, left.data(), left.size(), 0), static_cast<ssize_t>(left.size()));
                } else {
                    EXPECT_EQ(truncate(DataPath().c_str(), static_cast<off_t>(left.size())), 0);
                }
                changed = true;
            }
            EXPECT_TRUE(LetThrough(gate, event));
        }
        gate.Close();
        outcome = Finish(term);
        MomentCame = changed;
        return true;
    }

    bool MomentCame = false;
};

TEST_F(RankitWorkersChange, FileChangedWhileSortedIsLeftAsChanged)
{
    if (geteuid() != 0) GTEST_SKIP() << "holding rankit in its opens takes root (fanotify)";
    std::mt19937 random(31);
    std::vector<DiscRecord> records = FewKeys(random, 12000);
    std::string bytes = Bytes(records);
    const ChangeCase cases[] = {
        {"cut short before the rewrite", Moment::BeforeTheRewrite, Change::CutShort},
        {"grown before the rewrite", Moment::BeforeTheRewrite, Change::Grown},
        {"replaced before the rewrite", Moment::BeforeTheRewrite, Change::Replaced},
        {"overwritten before the rewrite", Moment::BeforeTheRewrite, Change::Overwritten},
        {"cut short after the rewrite", Moment::AfterTheRewrite, Change::CutShort},
        {"grown after the rewrite", Moment::AfterTheRewrite, Change::Grown},
        {"replaced after the rewrite", Moment::AfterTheRewrite, Change::Replaced},
        {"overwritten after the rewrite", Moment::AfterTheRewrite, Change::Overwritten},
        {"cut short after the flush", Moment::AfterTheFlush, Change::CutShort},
        {"grown after the flush", Moment::AfterTheFlush, Change::Grown},
        {"replaced after the flush", Moment::AfterTheFlush, Change::Replaced},
        {"overwritten after the flush", Moment::AfterTheFlush, Change::Overwritten},
    };
    for (const ChangeCase& c : cases) {
        std::string left = Changed(bytes, c.What);
        SCOPED_TRACE(c.Name);
        Outcome alone, shared;
        for (bool oneCpu : {true, false}) {
            Outcome& run = oneCpu ? alone : shared;
            if (!RunChanged(bytes, oneCpu ? 1 : AllCpus, c, run)) GTEST_SKIP() << "fanotify cannot hold the opens here";
            const char* how = oneCpu ? "one CPU" : "all CPUs";
            EXPECT_TRUE(MomentCame) << how << ": the moment never came";
            EXPECT_EQ(run.Exit, 100) << how << "\n" << run.Screen;
            EXPECT_NE(run.Screen.find("runtime error 100"), std::string::npos) << how << "\n" << run.Screen;
            EXPECT_EQ(FirstDifference(run.File, left), "") << how << ": the file is not as the other program left it";
            EXPECT_TRUE(run.Stray.empty()) << how << ": " << run.Stray.front();
        }
        for (int row = 1; row <= 9; ++row)
            EXPECT_EQ(Row(alone, row), Row(shared, row)) << "row " << row;
    }
}

}  // namespace
