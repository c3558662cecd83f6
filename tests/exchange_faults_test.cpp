// albry import stopped where it cannot finish: killed with SIGKILL at random moments (fixed
// seeds), or short of disk space part-way through the new file. The collection is always
// exactly the one before or the one after, never missing, shorter or mixed.
#include <sys/resource.h>

#include <map>

#include "tests/crash_collections.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

// rows Discogs rows, each a new artist and title.
std::string DiscogsRows(int rows, uint32_t seed)
{
    std::string csv = "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added,"
                      "Collection Media Condition,Collection Sleeve Condition,Collection Notes\r\n";
    for (int i = 0; i < rows; ++i)
        csv += "CAT " + std::to_string(i) + ",\"Artist (2) " + std::to_string(seed) + "/" + std::to_string(i) +
               "\",Title Ü " + std::to_string(i) + ",Label,\"LP, Album\",,1999," + std::to_string(i) +
               ",U,2020,Mint (M),Mint (M),\"a note, with a comma\"\r\n";
    return csv;
}

bool OnlyOwnScratch(const std::string& dir)
{
    for (const std::string& name : DirEntries(dir))
        if (name != "ALBRY.DAT" && name != "in.csv" && name.rfind(".albry-new-", 0) != 0) return false;
    return true;
}

TEST(ExchangeFaults, KilledImportLeavesTheCollectionBeforeOrAfter)
{
    const int kills = RunLength(12, 200);
    const std::vector<std::pair<int, int>> sizes = {{3000, 20000}, {1, 4000}, {20000, 300}};
    std::map<size_t, std::pair<long long, CollectionState>> calibrated;  // per size: time, state after
    std::mt19937 rng(6607);
    int before = 0, after = 0;
    for (int k = 0; k < kills; ++k) {
        size_t which = static_cast<size_t>(k) % sizes.size();
        auto [records, rows] = sizes[which];
        std::vector<DiscRecord> old = RandomCollection(900 + static_cast<uint32_t>(which), records);
        std::string csv = DiscogsRows(rows, static_cast<uint32_t>(which));
        if (!calibrated.count(which)) {
            TempDir dir("exchange-kill-calibrate");
            WriteCollection(dir.Path, old);
            WriteFileBytes(dir.File("in.csv"), csv);
            auto start = std::chrono::steady_clock::now();
            Outcome o = RunAlbry(dir.Path, {"import", "in.csv"});
            ASSERT_EQ(o.Code, 0) << o.Err;
            std::vector<DiscRecord> got = ReadCollection(dir.Path);
            ASSERT_EQ(got.size(), old.size() + static_cast<size_t>(rows));
            calibrated[which] = {MicrosSince(start), StateIn(dir.Path)};
        }
        const auto& [took, wanted] = calibrated[which];
        // Most of the run is reading and checking the file; the kills cover all of it.
        long long delay = std::uniform_int_distribution<long long>(0, took)(rng);
        TempDir dir("exchange-kill");
        WriteCollection(dir.Path, old);
        WriteFileBytes(dir.File("in.csv"), csv);
        int out[2], err[2];
        pid_t pid = SpawnAlbry(dir.Path, {"import", "in.csv"}, out, err);
        SleepUs(delay);
        kill(pid, SIGKILL);
        Outcome o = Collect(pid, out[0], err[0]);
        EXPECT_TRUE(o.Code == 0 || o.Code == 256 + SIGKILL) << o.Code << o.Err;
        CollectionState got = StateIn(dir.Path);
        bool isBefore = got == StateOf(old), isAfter = got == wanted;
        before += isBefore;
        after += isAfter;
        ASSERT_TRUE(isBefore || isAfter) << records << " records + " << rows << " rows killed after " << delay
                                         << " us: " << Difference(got, StateOf(old)) << " (against before)";
        EXPECT_TRUE(OnlyOwnScratch(dir.Path));
    }
    RecordProperty("KilledBefore", before);
    RecordProperty("KilledAfter", after);
}

// A file-size limit that stops the new file part-way: the old records are written, then
// some of the new ones, when the limit is reached.
TEST(ExchangeFaults, DiskFullLeavesTheCollectionWholeWithTheReport)
{
    TempDir dir("exchange-full");
    std::vector<DiscRecord> old = RandomCollection(44, 200);
    WriteCollection(dir.Path, old);
    WriteFileBytes(dir.File("in.csv"), DiscogsRows(500, 1));
    const rlim_t limit = static_cast<rlim_t>(old.size() + 150) * RecordSize + 100;
    Outcome o = RunAlbry(dir.Path, {"import", "in.csv"}, [limit] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(o.Code, 101) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "albry: runtime error 101 (disk write error): ALBRY.DAT: cannot write")) << o.Err;
    EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << o.Err;
    EXPECT_EQ(StateIn(dir.Path), StateOf(old));
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "in.csv"})) << "the new file is removed";

    // A new collection that cannot be written is not left half made either.
    TempDir fresh("exchange-full-new");
    WriteFileBytes(fresh.File("in.csv"), DiscogsRows(500, 2));
    Outcome none = RunAlbry(fresh.Path, {"import", "in.csv"}, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{5000, 5000};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(none.Code, 101) << none.Err;
    EXPECT_EQ(DirEntries(fresh.Path), (std::vector<std::string>{"in.csv"}));
}

}  // namespace
