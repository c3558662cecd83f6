// Loading the data file within the memory budget: the records are read in place from a
// mapping of the file, which costs neither a copy nor memory of the program's own.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "rankit/ordering.h"
#include "rankit/workers.h"

const DiscRecord* LoadedRecords = nullptr;
int32_t NodeCount = 0;
bool HeapLow = false;
int64_t MemoryNeed = 0;

namespace {

constexpr int BatchRecords = 1024;  // records whose keys are taken between progress checks
constexpr int SharedRecords = 4096;  // from this many records on, workers share the sort

DiscRecord FirstRecord;  // record 1, read before the budget is known

// The mapping of the file. A file cut short by another program while it is mapped would
// kill the program with SIGBUS at the first access past its new end; the handler puts
// zeroed memory there instead and notes it, and nothing is written from such a load.
char* MapStart = nullptr;
size_t MapBytes = 0;
volatile sig_atomic_t MappingLost = 0;
uintptr_t PageSize = 4096;  // asked for before the handler may need it
struct sigaction PreviousBusAction;
bool Guarded = false;  // the handler is in place

// The file as it was when it was mapped: a rewrite goes ahead only over the same file.
struct stat LoadedFile;
std::string LoadedName;

void OnBusError(int signal, siginfo_t* info, void*)
{
    char* at = static_cast<char*>(info->si_addr);
    if (MapStart != nullptr && at >= MapStart && at < MapStart + MapBytes) {
        uintptr_t page = PageSize;
        char* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
        size_t rest = static_cast<size_t>(MapStart + MapBytes - from);
        if (mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            MappingLost = 1;
            return;
        }
    }
    // Not ours: the default action, when the access is made again.
    std::signal(signal, SIG_DFL);
}

void ShowLoaded()
{
    GotoXY(17, 3);
    WriteNumber(NodeCount);
    FlushConsole();
}

// Maps the records of the file, guarded against the file being cut short. A file that
// cannot be mapped (some file systems refuse) is read into memory of the program's own
// instead, a short read being error 100. False when there is memory for neither.
bool MapRecords(int fd, const std::string& name, int64_t records)
{
    size_t bytes = static_cast<size_t>(records) * RecordSize;
    // On one thread the pages are mapped in one go; workers taking the keys each map their
    // own part as they read it.
    int populate = WorkerCount() > 1 ? 0 : MAP_POPULATE;
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | populate, fd, 0);
    if (map == MAP_FAILED) {
        map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return false;
        ReadAt(fd, map, bytes, 0, name, "read records 1 to " + std::to_string(records));
        MapStart = static_cast<char*>(map);
        MapBytes = bytes;
        LoadedRecords = static_cast<const DiscRecord*>(map);
        return true;
    }
    MapStart = static_cast<char*>(map);
    MapBytes = bytes;
    PageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    MappingLost = 0;
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    Guarded = sigaction(SIGBUS, &action, &PreviousBusAction) == 0;
    LoadedRecords = static_cast<const DiscRecord*>(map);
    return true;
}

void UnmapRecords()
{
    if (MapStart == nullptr) return;
    if (Guarded) sigaction(SIGBUS, &PreviousBusAction, nullptr);
    Guarded = false;
    munmap(MapStart, MapBytes);
    MapStart = nullptr;
    MapBytes = 0;
    LoadedRecords = nullptr;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void EndWithMessage(const std::string& line8, const std::string& line9, int exitCode)
{
    GotoXY(1, 8);
    WriteText(line8);
    ClearToLineEnd();
    GotoXY(1, 9);
    WriteText(line9);
    ClearToLineEnd();
    EndProgram(exitCode);
}

}  // namespace

int HoldLoadedFile() { return open(LoadedName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

void ReleaseLoadedFile(int held)
{
    UnmapRecords();
    if (held < 0) return;
    posix_fadvise(held, 0, 0, POSIX_FADV_DONTNEED);
    close(held);
}

void CheckLoadedFileUnchanged()
{
    struct stat now;
    if (MappingLost != 0 || stat(LoadedName.c_str(), &now) != 0 || !SameFile(now, LoadedFile)) {
        RuntimeError(100, LoadedName, "cannot sort: the file was changed while it was being sorted");
    }
}

void LoadRecords()
{
    if (FreeMemory() < 2 * NodeSize) {
        HeapLow = true;
        return;
    }
    std::string name = MatchFileName(DataFileName);
    // Non-blocking, so that a FIFO named ALBRY.DAT cannot hold the open until a writer comes;
    // for a regular file the flag changes nothing.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is simply nothing to sort; any other failure is reported.
        if (errno == ENOENT) return;
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), name, "cannot open", err);
    }
    off_t length = FileLength(fd, name);
    struct stat kind;
    if (fstat(fd, &kind) == 0 && !S_ISREG(kind.st_mode)) {
        close(fd);
        RefuseUnlessRegular(kind, name, "open");
    }
    int64_t fileRecords = length / RecordSize;
    // The file as it is now is the file a rewrite may replace.
    LoadedName = ReplacementTarget(name);
    if (fstat(fd, &LoadedFile) != 0) std::memset(&LoadedFile, 0, sizeof LoadedFile);

    GotoXY(1, 1);
    WriteText("Loading data records...............");
    GotoXY(1, 3);
    WriteText("Records loaded: 1");
    FlushConsole();

    ReadAt(fd, &FirstRecord, RecordSize, 0, name, "read record 1");
    LoadedRecords = &FirstRecord;
    NodeCount = 1;

    MemoryNeed = fileRecords * NodeSize;
    GotoXY(1, 7);
    WriteText("Your datafile will require ");
    WriteNumber(MemoryNeed + MemoryMargin);
    WriteText(" bytes of memory to sort.");

    if (fileRecords > MaxSortRecords) {
        CloseChecked(fd, name, false);
        EndWithMessage("Oops, your datafile holds " + std::to_string(fileRecords) + " records,",
                       "I can only number " + std::to_string(MaxSortRecords) + " records, exiting.", HeapLowExitCode);
    }
    if (static_cast<int64_t>(FreeMemory()) - MemoryMargin <= MemoryNeed) {
        GotoXY(1, 8);
        WriteText("Oops, you only have ");
        WriteNumber(FreeMemory());
        WriteText(" bytes available,");
        GotoXY(1, 9);
        WriteText("You need ");
        WriteNumber(MemoryNeed + MemoryMargin);
        WriteText(" bytes of memory to sort it, exiting.");
        EndProgram(0);
    }
    GotoXY(1, 8);
    WriteText("Great!  You have ");
    WriteNumber(FreeMemory());
    WriteText(" bytes available, let's do it.");
    FlushConsole();

    // The sort's own memory first: the workers' stacks come out of what is left, and a
    // worker that finds no room for its stack is simply not started.
    if (!ReserveSortMemory(static_cast<int32_t>(fileRecords))) HeapLow = true;
    if (!HeapLow && fileRecords >= SharedRecords) StartWorkers(IdleCpus());
    if (!HeapLow && fileRecords > 1 && !MapRecords(fd, name, fileRecords)) HeapLow = true;
    if (!HeapLow) NoteKeys(0, 1);
    CloseChecked(fd, name, false);
    if (!HeapLow && WorkerCount() > 1 && fileRecords >= SharedRecords) {
        NoteKeysOnWorkers(1, static_cast<int32_t>(fileRecords));
        NodeCount = static_cast<int32_t>(fileRecords);
    }
    while (!HeapLow && NodeCount < fileRecords) {
        int64_t left = fileRecords - NodeCount;
        int count = left < BatchRecords ? static_cast<int>(left) : BatchRecords;
        NoteKeys(NodeCount, count);
        NodeCount += count;
        if (ProgressDue()) ShowLoaded();
    }
    if (MappingLost != 0) {
        UnmapRecords();
        RuntimeError(100, name, "cannot read the records: the file was cut short while it was read");
    }
    if (NodeCount > 1) ShowLoaded();

    if (HeapLow) {
        EndWithMessage("Oops, memory ran out after " + std::to_string(NodeCount) + " of " +
                           std::to_string(fileRecords) + " records,",
                       "the datafile was not sorted, exiting.", HeapLowExitCode);
    }
}

void RunSort()
{
    NodeCount = 0;
    LoadRecords();
    if (NodeCount < 3) {
        GotoXY(1, 7);
        WriteText("Datafile is too small to sort, you need at least 3 records.");
        GotoXY(1, 9);
        EndProgram(0);
    }
    SortAndRewrite();
    UnmapRecords();
}
