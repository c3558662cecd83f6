// Shared pieces of the crash, disk-full, damaged-file and monkey suites: random collections
// with fixed seeds, the significant bytes of a collection, the expected state after each
// writing operation, and the run lengths (bounded in `make test`, full under ALBRY_SOAK=1).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/albry_fixture.h"

namespace albry_test {

// Full lengths under `make soak`.
inline bool SoakRun()
{
    const char* soak = std::getenv("ALBRY_SOAK");
    return soak != nullptr && *soak != 0 && std::strcmp(soak, "0") != 0;
}

inline int RunLength(int bounded, int soak) { return SoakRun() ? soak : bounded; }

// Whether the programs under test carry AddressSanitizer (built with ALBRY_SANITIZE).
inline bool SanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// Text of a counted string up to its length, the length clamped to the capacity.
template <int Capacity>
std::string Significant(const CountedText<Capacity>& field)
{
    return std::string(1, static_cast<char>(field.Length)) + TextOf(field);
}

// What a record means: RecNo, each text up to its length, the media type. The bytes after
// a text are not significant (the sorter leaves its working buffer's bytes there).
inline std::string Significant(const DiscRecord& r)
{
    std::string s(reinterpret_cast<const char*>(&r.RecNo), 2);
    s += Significant(r.Title);
    s += Significant(r.Artist);
    s += static_cast<char>(r.MediaType);
    for (const auto& note : r.Notes)
        s += Significant(note);
    return s;
}

// The state of the collection in a directory: whether ALBRY.DAT is there, its length and
// the significant bytes of each whole record.
struct CollectionState {
    bool Present = false;
    long long Length = 0;
    std::vector<std::string> Records;
    bool operator==(const CollectionState&) const = default;
};

inline CollectionState StateOf(const std::vector<DiscRecord>& records)
{
    CollectionState state;
    state.Present = true;
    state.Length = static_cast<long long>(records.size()) * RecordSize;
    for (const DiscRecord& r : records)
        state.Records.push_back(Significant(r));
    return state;
}

inline CollectionState StateIn(const std::string& dir)
{
    CollectionState state;
    struct stat st;
    std::string path = dir + "/ALBRY.DAT";
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return state;
    state.Present = true;
    state.Length = st.st_size;
    for (const DiscRecord& r : ReadCollection(dir))
        state.Records.push_back(Significant(r));
    return state;
}

// A short description of where two states part, for failure messages.
inline std::string Difference(const CollectionState& got, const CollectionState& want)
{
    if (got.Present != want.Present) return got.Present ? "file there, none wanted" : "file missing";
    if (got.Length != want.Length)
        return "length " + std::to_string(got.Length) + ", wanted " + std::to_string(want.Length);
    for (size_t i = 0; i < got.Records.size() && i < want.Records.size(); ++i)
        if (got.Records[i] != want.Records[i]) return "record " + std::to_string(i + 1) + " differs";
    return "same";
}

// A random printable text of 0..max characters.
inline std::string RandomText(std::mt19937& rng, int max)
{
    std::uniform_int_distribution<int> length(0, max), ch(32, 126);
    std::string s(static_cast<size_t>(length(rng)), ' ');
    for (char& c : s)
        c = static_cast<char>(ch(rng));
    return s;
}

// n records as the program could have written them: RecNo the position (some marked
// deleted, never record 1), every artist/title pair different, random bytes after each
// text (a record edited or sorted keeps old bytes there).
inline std::vector<DiscRecord> RandomCollection(uint32_t seed, int n, bool withDeleted = true)
{
    std::mt19937 rng(seed);
    std::vector<DiscRecord> records(static_cast<size_t>(n));
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < n; ++i) {
        DiscRecord& r = records[static_cast<size_t>(i)];
        for (size_t k = 0; k < sizeof r; ++k)
            reinterpret_cast<uint8_t*>(&r)[k] = static_cast<uint8_t>(byte(rng));
        r.RecNo = static_cast<int16_t>(i + 1);
        if (withDeleted && i > 0 && rng() % 7 == 0) r.RecNo = 0;
        SetText(r.Artist, RandomText(rng, 20) + "#" + std::to_string(i));
        SetText(r.Title, RandomText(rng, 30));
        r.MediaType = static_cast<uint8_t>("ABCDEFGHIJ"[rng() % 10]);
        for (auto& note : r.Notes)
            SetText(note, RandomText(rng, 70));
    }
    return records;
}

// The collection after a pack: the live records in file order, renumbered.
inline std::vector<DiscRecord> Packed(const std::vector<DiscRecord>& records)
{
    std::vector<DiscRecord> kept;
    for (const DiscRecord& r : records)
        if (r.RecNo != 0) kept.push_back(r);
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].RecNo = static_cast<int16_t>(i + 1);
    return kept;
}

// Counted strings compared by their bytes, unsigned, the shorter prefix first.
template <int Capacity>
int CompareText(const CountedText<Capacity>& a, const CountedText<Capacity>& b)
{
    std::string x = TextOf(a), y = TextOf(b);
    return std::lexicographical_compare(
               x.begin(), x.end(), y.begin(), y.end(),
               [](char p, char q) { return static_cast<uint8_t>(p) < static_cast<uint8_t>(q); })
               ? -1
               : (x == y ? 0 : 1);
}

// The collection after a sort: by artist, then title, renumbered 1 to n; a collection of
// fewer than 3 records or one already in order is left as it is.
inline std::vector<DiscRecord> Sorted(const std::vector<DiscRecord>& records)
{
    auto less = [](const DiscRecord& a, const DiscRecord& b) {
        int c = CompareText(a.Artist, b.Artist);
        return c != 0 ? c < 0 : CompareText(a.Title, b.Title) < 0;
    };
    if (records.size() < 3 || std::is_sorted(records.begin(), records.end(), less)) return records;
    std::vector<DiscRecord> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i].RecNo = static_cast<int16_t>(i + 1);
    return sorted;
}

// Runs rankit in dir with its output thrown away; the pid, or -1.
inline pid_t SpawnRankit(const std::string& dir, const std::function<void()>& inChild = {})
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (inChild) inChild();
    std::string path = BinPath("rankit");
    execl(path.c_str(), "rankit", static_cast<char*>(nullptr));
    _exit(127);
}

// Waits (bounded) for the child; its exit code, 256 + signal, or -1 on timeout (then killed).
inline int WaitChild(pid_t pid, int timeoutMs = 60000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 256 + WTERMSIG(status);
}

// Sleeps for a number of microseconds.
inline void SleepUs(long long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

inline long long MicrosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace albry_test
