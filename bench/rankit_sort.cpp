// rankit on 32767 records against the floor of any crash-safe rewrite, a durable copy of the
// same file (dd conv=fsync to a new file), against the same copy made a durable replacement
// (renamed over a file of the same size, which the file system then frees, as rankit's
// rename frees the old data file), and against sort(1) of the same artist and title pairs as
// tab-separated lines; on the generator's collection and on one whose artists and
// titles share long beginnings, each unsorted and already sorted, with all CPUs and on one
// (the first this process may use). The processor time of the sort with all CPUs is set
// against the one-CPU run's from 1024 records up, where its threads must pay for what they
// take. The runs are interleaved round by round; each figure is the median with its spread,
// and rankit's peak memory.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_process.h"
#include "bench/collection_gen.h"

namespace {

constexpr int Records = 32767;
// Rounds enough for a median that a burst of load on a shared machine does not move much.
constexpr int Rounds = 21;

struct RunResult {
    double Ms = 0;
    double CpuMs = 0;  // user and system time
    long MaxRssKb = 0;
    int Status = -1;
};

// The first CPU this process may use, for the one-CPU runs.
cpu_set_t FirstCpu()
{
    cpu_set_t all, first;
    CPU_ZERO(&first);
    if (sched_getaffinity(0, sizeof all, &all) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &first);
                break;
            }
        }
    }
    return first;
}

// Runs argv in dir with its output drained from a pipe; LC_ALL=C when asked; on the first
// CPU alone when oneCpu (set in the child, so that no taskset start-up is counted).
RunResult Run(const std::vector<std::string>& args, const std::string& dir, bool cLocale, bool oneCpu = false)
{
    cpu_set_t first = FirstCpu();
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
        if (oneCpu && sched_setaffinity(0, sizeof first, &first) != 0) _exit(125);
        ExecArgs(args);
    }
    close(pipeFds[1]);
    char buffer[65536];
    while (read(pipeFds[0], buffer, sizeof buffer) > 0) {}
    close(pipeFds[0]);
    RunResult result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.MaxRssKb = usage.ru_maxrss;
    result.CpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    return result;
}

// Whether the file holds the records in order, numbered 1 to Records (read in pieces,
// so that this process stays small: a child forked from it starts with its memory).
bool SortedOnDisk(const std::string& path, int expected = Records)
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
    return ok && count == expected;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(x), {}) == std::string(std::istreambuf_iterator<char>(y), {});
}

// Copies a collection into place and puts it on disk, so that each run starts from a file
// at rest, as dd and sort(1) do from theirs.
bool PrepareDataFile(const std::string& from, const std::string& to)
{
    int in = open(from.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    char buffer[65536];
    ssize_t n;
    while (ok && (n = read(in, buffer, sizeof buffer)) > 0)
        ok = write(out, buffer, static_cast<size_t>(n)) == n;
    if (out >= 0) ok = fsync(out) == 0 && close(out) == 0 && ok;
    if (in >= 0) close(in);
    sync();
    return ok;
}

struct Collection {
    std::string Name;  // in the figures
    std::string File;  // file name stem in the benchmark directory
    std::vector<double> Unsorted, Sorted, Copy, Replace, Sort, OneCpu;
};

// The sizes at which the processor time of all CPUs is set against one CPU's.
constexpr int CpuSizes[] = {1024, 4096, 16384, Records};

struct CpuFigure {
    int Size;
    std::vector<double> All, One;  // processor time, ms
};

std::string Spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "ms (%.1f..%.1f, %zu rounds)", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()), values.size());
    return text;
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
    std::vector<Collection> collections = {{"generated collection", "generated", {}, {}, {}, {}, {}, {}},
                                           {"long shared prefixes", "prefixes", {}, {}, {}, {}, {}, {}}};
    std::vector<CpuFigure> cpuFigures;
    for (int size : CpuSizes) {
        cpuFigures.push_back({size, {}, {}});
        if (size != Records && !collection_gen::WriteCollection(dir + "/size" + std::to_string(size) + ".dat",
                                                                collection_gen::GenerateCollection(size, 7))) {
            std::fprintf(stderr, "cannot write the benchmark files in %s\n", dir.c_str());
            return 1;
        }
    }
    for (Collection& c : collections) {
        std::vector<DiscRecord> records = c.File == "generated"
                                              ? collection_gen::GenerateCollection(Records, 7)
                                              : collection_gen::GenerateSharedPrefixCollection(Records, 7);
        std::string lines;
        for (const DiscRecord& r : records)
            lines += TextOf(r.Artist) + "\t" + TextOf(r.Title) + "\n";
        FILE* file = std::fopen((dir + "/" + c.File + ".tsv").c_str(), "wb");
        bool written = file != nullptr && std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
        if (file == nullptr || std::fclose(file) != 0 || !written ||
            !collection_gen::WriteCollection(dir + "/" + c.File + ".dat", records)) {
            std::fprintf(stderr, "cannot write the benchmark files in %s\n", dir.c_str());
            return 1;
        }
    }
    malloc_trim(0);

    std::string rankit = std::string(ALBRY_BIN_DIR) + "/rankit";
    std::string data = dir + "/ALBRY.DAT";
    long maxRssKb = 0;
    bool ok = true;
    auto check = [&](const RunResult& r, const std::string& what, int round) {
        if (r.Status != 0) {
            std::fprintf(stderr, "%s, round %d failed (status %d)\n", what.c_str(), round, r.Status);
            ok = false;
        }
    };
    for (int round = 0; round < Rounds; ++round) {
        for (Collection& c : collections) {
            std::string unsorted = dir + "/" + c.File + ".dat", sorted = dir + "/" + c.File + "-sorted.dat";
            if (!PrepareDataFile(unsorted, data)) ok = false;
            RunResult r = Run({rankit}, dir, false);
            check(r, "rankit on the " + c.Name, round);
            if (!SortedOnDisk(data)) {
                std::fprintf(stderr, "rankit left the %s out of order\n", c.Name.c_str());
                ok = false;
            }
            if (round == 0 && !PrepareDataFile(data, sorted)) ok = false;
            c.Unsorted.push_back(r.Ms);
            maxRssKb = std::max(maxRssKb, r.MaxRssKb);
            if (c.File == "generated") cpuFigures.back().All.push_back(r.CpuMs);

            if (!PrepareDataFile(unsorted, data)) ok = false;
            r = Run({rankit}, dir, false, true);
            check(r, "rankit on one CPU on the " + c.Name, round);
            if (!SortedOnDisk(data)) {
                std::fprintf(stderr, "rankit on one CPU left the %s out of order\n", c.Name.c_str());
                ok = false;
            }
            c.OneCpu.push_back(r.Ms);
            if (c.File == "generated") cpuFigures.back().One.push_back(r.CpuMs);

            if (!PrepareDataFile(sorted, data)) ok = false;
            r = Run({rankit}, dir, false);
            check(r, "rankit on the sorted " + c.Name, round);
            if (!SameBytes(data, sorted)) {
                std::fprintf(stderr, "rankit changed the sorted %s\n", c.Name.c_str());
                ok = false;
            }
            c.Sorted.push_back(r.Ms);
            maxRssKb = std::max(maxRssKb, r.MaxRssKb);

            std::remove((dir + "/copy.dat").c_str());
            if (!PrepareDataFile(unsorted, dir + "/replaced.dat")) ok = false;
            r = Run({"dd", "if=" + c.File + ".dat", "of=copy.dat", "bs=1M", "conv=fsync", "status=none"}, dir, false);
            check(r, "dd", round);
            c.Copy.push_back(r.Ms);
            // The same copy as a durable replacement: renamed over a file of the same size,
            // whose blocks the file system then frees, and the directory flushed.
            auto start = std::chrono::steady_clock::now();
            int folder = -1;
            if (std::rename((dir + "/copy.dat").c_str(), (dir + "/replaced.dat").c_str()) != 0 ||
                (folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY)) < 0 || fsync(folder) != 0) {
                std::fprintf(stderr, "the replacement after dd, round %d failed\n", round);
                ok = false;
            }
            if (folder >= 0) close(folder);
            c.Replace.push_back(
                r.Ms + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());

            r = Run({"sort", "-t", "\t", "-k1,1", "-k2,2", "--parallel=1", "-o", "sorted.tsv", c.File + ".tsv"}, dir,
                    true);
            check(r, "sort", round);
            c.Sort.push_back(r.Ms);
        }
        for (CpuFigure& f : cpuFigures) {
            if (f.Size == Records) continue;
            std::string file = dir + "/size" + std::to_string(f.Size) + ".dat";
            for (bool oneCpu : {false, true}) {
                if (!PrepareDataFile(file, data)) ok = false;
                RunResult r = Run({rankit}, dir, false, oneCpu);
                check(r, "rankit on " + std::to_string(f.Size) + " records", round);
                if (!SortedOnDisk(data, f.Size)) {
                    std::fprintf(stderr, "rankit left %d records out of order\n", f.Size);
                    ok = false;
                }
                (oneCpu ? f.One : f.All).push_back(r.CpuMs);
            }
        }
    }
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) std::fprintf(stderr, "%s not removed\n", dir.c_str());

    bool goals = true;
    for (const Collection& c : collections) {
        double copy = Median(c.Copy), replace = Median(c.Replace), sort = Median(c.Sort);
        double unsorted = Median(c.Unsorted), sorted = Median(c.Sorted);
        std::printf("%s: rankit %.1f ms, sorted %.1f ms, dd %.1f ms, sort(1) %.1f ms\n", c.Name.c_str(), unsorted,
                    sorted, copy, sort);
        std::printf("RESULT\trankit, %d records, %s (wall)\t%.1f\t%s\t<= 1.5 x dd conv=fsync (moonshot 1.3 x)"
                    "\t%.2f x dd, %.2f x dd + rename, %.2f x sort(1)\n",
                    Records, c.Name.c_str(), unsorted, Spread(c.Unsorted).c_str(), unsorted / copy, unsorted / replace,
                    unsorted / sort);
        std::printf("RESULT\trankit, %d records, %s, already sorted (wall)\t%.1f\t%s\t<= 0.5 x dd conv=fsync"
                    "\t%.2f x dd, %.2f x sort(1)\n",
                    Records, c.Name.c_str(), sorted, Spread(c.Sorted).c_str(), sorted / copy, sorted / sort);
        std::printf("RESULT\tdd conv=fsync of the same file to a new file (the floor)\t%.1f\t%s\t-\t-\n", copy,
                    Spread(c.Copy).c_str());
        std::printf(
            "RESULT\tdd conv=fsync renamed over a file of the same size (a durable replacement)\t%.1f\t%s\t-\t-\n",
            replace, Spread(c.Replace).c_str());
        std::printf("RESULT\tsort(1) on the same artist/title lines\t%.1f\t%s\t-\t-\n", sort, Spread(c.Sort).c_str());
        if (unsorted > 1.5 * copy || sorted > 0.5 * copy) goals = false;
        double oneCpu = Median(c.OneCpu);
        std::printf("RESULT\trankit, %d records, %s, all CPUs against a durable replacement (wall)\t%.1f\t%s"
                    "\t<= 1.0 x dd + rename\t%.2f x dd + rename\n",
                    Records, c.Name.c_str(), unsorted, Spread(c.Unsorted).c_str(), unsorted / replace);
        std::printf("RESULT\trankit, %d records, %s, one CPU (wall)\t%.1f\t%s\t<= 1.25 x dd + rename"
                    "\t%.2f x dd + rename\n",
                    Records, c.Name.c_str(), oneCpu, Spread(c.OneCpu).c_str(), oneCpu / replace);
        if (unsorted > 1.0 * replace || oneCpu > 1.25 * replace) goals = false;
    }
    for (const CpuFigure& f : cpuFigures) {
        double all = Median(f.All), one = Median(f.One);
        char unit[96];
        std::snprintf(unit, sizeof unit, "ms (one CPU %.1f ms, %zu rounds)", one, f.All.size());
        std::printf("RESULT\trankit processor time, %d records, all CPUs\t%.1f\t%s\t<= 1.2 x one CPU's\t%.2f x one "
                    "CPU's\n",
                    f.Size, all, unit, all / one);
        if (all > 1.2 * one) goals = false;
    }
    double peakBytes = static_cast<double>(maxRssKb) * 1024.0;
    double memoryGoal = 1.3 * Records * 425 + 4.0 * 1024 * 1024;
    std::printf("RESULT\trankit peak memory, %d records\t%.0f\tbytes\t<= %.0f (1.3 x n x 425 + 4 MB)\t-\n", Records,
                peakBytes, memoryGoal);
    if (peakBytes > memoryGoal) goals = false;
    if (!goals) std::printf("goal missed\n");
    return ok && goals ? 0 : 1;
}
