// Loading the data file within the memory budget: the records are read in place from a
// mapping of the file, which costs neither a copy nor memory of the program's own.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "rankit/ordering.h"
#include "rankit/workers.h"

namespace {

constexpr int BatchRecords = 1024;  // records whose keys are taken between progress checks
// From this many records on, workers share the sort: below it a second thread saves no wall
// time (measured at 4096 records) for about a fifth more processor time.
constexpr int SharedRecords = 8192;

// The mapping of the file, where the SIGBUS handler reaches it (a handler has no other way
// to what the run knows): a file cut short by another program while it is mapped would kill
// the program at the first access past its new end; the handler puts zeroed memory there
// instead and notes it, and nothing is written from such a load. Set before the handler is
// put in place, and cleared after it is taken away.
struct MappingGuard {
    char* Start = nullptr;
    size_t Bytes = 0;
    // Set by the handler, on whichever thread reads past the new end (the ranking reads
    // the records on both): an atomic that needs no lock is safe in a handler.
    std::atomic<bool> Lost{false};
    uintptr_t PageSize = 4096;
    struct sigaction Previous;
    bool Guarded = false;  // the handler is in place
};
MappingGuard Mapping;
static_assert(std::atomic<bool>::is_always_lock_free);

void OnBusError(int signal, siginfo_t* info, void*)
{
    char* at = static_cast<char*>(info->si_addr);
    if (Mapping.Start != nullptr && at >= Mapping.Start && at < Mapping.Start + Mapping.Bytes) {
        uintptr_t page = Mapping.PageSize;
        char* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
        size_t rest = static_cast<size_t>(Mapping.Start + Mapping.Bytes - from);
        if (mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            Mapping.Lost.store(true, std::memory_order_relaxed);
            return;
        }
    }
    // Not ours: the default action, when the access is made again.
    std::signal(signal, SIG_DFL);
}

void ShowLoaded(const SortRun& run)
{
    GotoXY(17, 3);
    WriteNumber(run.NodeCount);
    FlushConsole();
}

// Maps the records of the file, guarded against the file being cut short. A file that
// cannot be mapped (some file systems refuse) is read into memory of the program's own
// instead, a short read being error 100. False when there is memory for neither.
bool MapRecords(SortRun& run, int fd, int64_t records)
{
    size_t bytes = static_cast<size_t>(records) * RecordSize;
    // The pages are mapped as the keys are taken, a few neighbours at each fault: cheaper
    // than mapping them all in one go (MAP_POPULATE), which also marks every page as used.
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return false;
        ReadAt(fd, map, bytes, 0, run.Name, "read records 1 to " + std::to_string(records));
        Mapping.Start = static_cast<char*>(map);
        Mapping.Bytes = bytes;
        run.Records = static_cast<const DiscRecord*>(map);
        return true;
    }
    Mapping.Start = static_cast<char*>(map);
    Mapping.Bytes = bytes;
    Mapping.PageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    Mapping.Lost.store(false, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    Mapping.Guarded = sigaction(SIGBUS, &action, &Mapping.Previous) == 0;
    run.Records = static_cast<const DiscRecord*>(map);
    return true;
}

}  // namespace

void UnmapRecords(SortRun& run)
{
    if (Mapping.Start == nullptr) return;
    if (Mapping.Guarded) sigaction(SIGBUS, &Mapping.Previous, nullptr);
    Mapping.Guarded = false;
    munmap(Mapping.Start, Mapping.Bytes);
    Mapping.Start = nullptr;
    Mapping.Bytes = 0;
    run.Records = nullptr;
}

int HoldLoadedFile(const SortRun& run) { return open(run.Target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

void ReleaseLoadedFile(SortRun& run, int held)
{
    UnmapRecords(run);
    if (held < 0) return;
    posix_fadvise(held, 0, 0, POSIX_FADV_DONTNEED);
    close(held);
}

bool LoadCutShort() { return Mapping.Lost.load(std::memory_order_relaxed); }

Outcome LoadRecords(SortRun& run)
{
    run.NodeCount = 0;
    if (FreeMemory() < 2 * NodeSize) {
        run.HeapLow = true;
        return Ended(Ending::TooSmall);
    }
    const std::string& name = run.Name;
    // Non-blocking, so that a FIFO named ALBRY.DAT cannot hold the open until a writer comes;
    // for a regular file the flag changes nothing.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is simply nothing to sort; any other failure is reported.
        if (errno == ENOENT) return Ended(Ending::TooSmall);
        int err = errno;
        return Failure(RuntimeErrorFor(err), name, "cannot open", err);
    }
    off_t length = FileLength(fd, name);
    // The file as it is now is the file a rewrite may replace.
    if (fstat(fd, &run.Loaded) != 0) {
        std::memset(&run.Loaded, 0, sizeof run.Loaded);
    } else if (!S_ISREG(run.Loaded.st_mode)) {
        // Only a regular file is a collection: a directory is error 5, any other kind 100.
        close(fd);
        if (S_ISDIR(run.Loaded.st_mode)) return Failure(5, name, "cannot open", EISDIR);
        return Failure(100, name, "cannot open: not a regular file");
    }
    int64_t fileRecords = length / RecordSize;
    run.FileRecords = fileRecords;
    run.Target = ReplacementTarget(name);

    GotoXY(1, 1);
    WriteText("Loading data records...............");
    GotoXY(1, 3);
    WriteText("Records loaded: 1");
    FlushConsole();

    ReadAt(fd, &run.First, RecordSize, 0, name, "read record 1");
    run.Records = &run.First;
    run.NodeCount = 1;

    run.MemoryNeed = fileRecords * NodeSize;
    GotoXY(1, 7);
    WriteText("Your datafile will require ");
    WriteNumber(run.MemoryNeed + MemoryMargin);
    WriteText(" bytes of memory to sort.");

    if (fileRecords > MaxSortRecords) {
        CloseChecked(fd, name, false);
        return Ended(Ending::TooMany);
    }
    run.FreeBytes = FreeMemory();
    if (static_cast<int64_t>(run.FreeBytes) - MemoryMargin <= run.MemoryNeed) {
        close(fd);
        return Ended(Ending::ShortOfMemory);
    }
    GotoXY(1, 8);
    WriteText("Great!  You have ");
    WriteNumber(run.FreeBytes);
    WriteText(" bytes available, let's do it.");
    FlushConsole();

    // The sort's own memory first: the workers' stacks come out of what is left, and a
    // worker that finds no room for its stack is simply not started.
    if (!ReserveSortMemory(run, static_cast<int32_t>(fileRecords))) run.HeapLow = true;
    if (!run.HeapLow && fileRecords >= SharedRecords) StartWorkers(run, std::min(IdleCpus(), MostThreads));
    if (!run.HeapLow && fileRecords > 1 && !MapRecords(run, fd, fileRecords)) run.HeapLow = true;
    if (!run.HeapLow) NoteKeys(run, 0, 1);
    CloseChecked(fd, name, false);
    if (!run.HeapLow && WorkerCount(run) > 1 && fileRecords >= SharedRecords) {
        NoteKeysOnWorkers(run, 1, static_cast<int32_t>(fileRecords));
        run.NodeCount = static_cast<int32_t>(fileRecords);
    }
    while (!run.HeapLow && run.NodeCount < fileRecords) {
        int64_t left = fileRecords - run.NodeCount;
        int count = left < BatchRecords ? static_cast<int>(left) : BatchRecords;
        NoteKeys(run, run.NodeCount, count);
        run.NodeCount += count;
        if (ProgressDue(run)) ShowLoaded(run);
    }
    if (Mapping.Lost.load(std::memory_order_relaxed)) {
        UnmapRecords(run);
        return Failure(100, name, "cannot read the records: the file was cut short while it was read");
    }
    if (run.NodeCount > 1) ShowLoaded(run);
    if (run.HeapLow) return Ended(Ending::RanOut);
    return Ended(run.NodeCount < 3 ? Ending::TooSmall : Ending::Going);
}
