// Sorts a realistic collection of 32767 records with rankit and, in the same run, the same
// artist and title pairs as tab-separated lines with sort(1); prints both wall times, their
// ratio and rankit's peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/collection_gen.h"

namespace {

constexpr int Records = 32767;
constexpr int Runs = 5;

struct RunResult {
    double Ms = 0;
    long MaxRssKb = 0;
    int Status = -1;
};

// Runs argv in dir with its output drained from a pipe; LC_ALL=C when asked.
RunResult Run(const std::vector<std::string>& args, const std::string& dir, bool cLocale)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::exit(1);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (cLocale) setenv("LC_ALL", "C", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[65536];
    while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    close(pipeFds[0]);
    RunResult result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.MaxRssKb = usage.ru_maxrss;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    return result;
}

// Whether the file holds the records in order, numbered 1 to Records (read in pieces,
// so that this process stays small: a child forked from it starts with its memory).
bool SortedOnDisk(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    DiscRecord previous{}, record{};
    int count = 0;
    bool ok = true;
    while (std::fread(&record, sizeof record, 1, file) == 1) {
        ++count;
        if (record.RecNo != static_cast<int16_t>(count)) ok = false;
        if (count > 1) {
            std::string a0 = TextOf(previous.Artist), a1 = TextOf(record.Artist);
            if (a0 > a1 || (a0 == a1 && TextOf(previous.Title) > TextOf(record.Title))) ok = false;
        }
        previous = record;
    }
    std::fclose(file);
    return ok && count == Records;
}

// Copies the unsorted collection into place and puts it on disk, so that each run starts
// from a collection at rest, as sort(1) does from its input file.
bool PrepareDataFile(const std::string& from, const std::string& to)
{
    int in = open(from.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    char buffer[65536];
    ssize_t n;
    while (ok && (n = read(in, buffer, sizeof buffer)) > 0) ok = write(out, buffer, static_cast<size_t>(n)) == n;
    if (out >= 0) ok = fsync(out) == 0 && close(out) == 0 && ok;
    if (in >= 0) close(in);
    sync();
    return ok;
}

}  // namespace

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dirPattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/bench_rankit_XXXXXX";
    std::vector<char> dirBuffer(dirPattern.begin(), dirPattern.end());
    dirBuffer.push_back(0);
    if (mkdtemp(dirBuffer.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = dirBuffer.data();
    {
        std::vector<DiscRecord> records = collection_gen::GenerateCollection(Records, 7);
        std::string lines;
        for (const DiscRecord& r : records) lines += TextOf(r.Artist) + "\t" + TextOf(r.Title) + "\n";
        FILE* file = std::fopen((dir + "/lines.tsv").c_str(), "wb");
        bool written = file != nullptr && std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
        if (file == nullptr || std::fclose(file) != 0 || !written ||
            !collection_gen::WriteCollection(dir + "/unsorted.dat", records)) {
            std::fprintf(stderr, "cannot write the benchmark files in %s\n", dir.c_str());
            return 1;
        }
    }
    malloc_trim(0);

    std::string rankit = std::string(ALBRY_BIN_DIR) + "/rankit";
    std::vector<double> rankitMs, sortMs;
    long maxRssKb = 0;
    bool ok = true;
    for (int run = 0; run < Runs; ++run) {
        if (!PrepareDataFile(dir + "/unsorted.dat", dir + "/ALBRY.DAT")) ok = false;
        RunResult r = Run({rankit}, dir, false);
        if (r.Status != 0 || !SortedOnDisk(dir + "/ALBRY.DAT")) {
            std::fprintf(stderr, "rankit run %d failed (status %d)\n", run, r.Status);
            ok = false;
        }
        rankitMs.push_back(r.Ms);
        maxRssKb = std::max(maxRssKb, r.MaxRssKb);
        RunResult s = Run({"sort", "-t", "\t", "-k1,1", "-k2,2", "--parallel=1", "-o", "sorted.tsv",
                           "lines.tsv"},
                          dir, true);
        if (s.Status != 0) {
            std::fprintf(stderr, "sort run %d failed (status %d)\n", run, s.Status);
            ok = false;
        }
        sortMs.push_back(s.Ms);
    }
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) std::fprintf(stderr, "%s not removed\n", dir.c_str());

    double rankitTime = Median(rankitMs), sortTime = Median(sortMs);
    double ratio = rankitTime / sortTime;
    double peakBytes = static_cast<double>(maxRssKb) * 1024.0;
    double memoryGoal = 1.3 * Records * 425 + 4.0 * 1024 * 1024;
    std::printf("rankit %.1f ms, sort %.1f ms (medians of %d), ratio %.2f, rankit peak %.0f bytes\n",
                rankitTime, sortTime, Runs, ratio, peakBytes);
    std::printf("RESULT\trankit sorting 32767 records (wall)\t%.1f\tms\t<= 2 x sort(1)\t%.2f\n",
                rankitTime, ratio);
    std::printf("RESULT\tsort(1) on the same artist/title lines (wall)\t%.1f\tms\t-\t-\n", sortTime);
    std::printf("RESULT\trankit peak memory, 32767 records\t%.0f\tbytes\t<= %.0f (1.3 x n x 425 + 4 MB)\t-\n",
                peakBytes, memoryGoal);
    bool goals = ratio <= 2.0 && peakBytes <= memoryGoal;
    if (!goals) std::printf("goal missed\n");
    return ok && goals ? 0 : 1;
}
