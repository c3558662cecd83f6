// Loading the data file into the list of nodes within the memory budget.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "rankit/rankit.h"

SortNode* Nodes = nullptr;
int32_t NodeCount = 0;
bool HeapLow = false;
int64_t MemoryNeed = 0;

namespace {

constexpr int BatchRecords = 1024;   // records per read call, straight into the nodes

size_t PoolBytes = 0;   // the mapped node array, 0 while Nodes is the first node alone

void CopyToNode(const DiscRecord& record, SortNode& node)
{
    node.Record = record;
    node.Prev = -1;
    node.Next = -1;
    ++NodeCount;
}

bool IsDirectory(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

void ShowLoaded()
{
    GotoXY(17, 3);
    WriteNumber(NodeCount);
    FlushConsole();
}

// Memory for all the nodes of the file in one block, the first node copied in.
// False when the system refuses it.
bool AllocateNodes(int64_t records)
{
    size_t bytes = static_cast<size_t>(records) * NodeSize;
    void* pool = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                      -1, 0);
    if (pool == MAP_FAILED) return false;
    SortNode* nodes = static_cast<SortNode*>(pool);
    nodes[0] = Nodes[0];
    std::free(Nodes);
    Nodes = nodes;
    PoolBytes = bytes;
    return true;
}

// Reads records [first, first + count) of the file straight into their nodes.
void ReadBatch(int fd, const std::string& name, int32_t first, int count)
{
    iovec parts[BatchRecords];
    for (int k = 0; k < count; ++k) {
        parts[k].iov_base = &Nodes[first + k].Record;
        parts[k].iov_len = RecordSize;
    }
    off_t offset = static_cast<off_t>(first) * RecordSize;
    ssize_t got;
    do got = preadv(fd, parts, count, offset);
    while (got < 0 && errno == EINTR);
    int whole = got > 0 ? static_cast<int>(got / RecordSize) : 0;
    // Whatever one call did not bring (rare) is read record by record, with the checks.
    for (int k = whole; k < count; ++k) {
        ReadAt(fd, &Nodes[first + k].Record, RecordSize,
               static_cast<off_t>(first + k) * RecordSize, name,
               "read record " + std::to_string(first + k + 1));
    }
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
    if (IsDirectory(fd)) {
        close(fd);
        RuntimeError(5, name, "cannot open", EISDIR);
    }
    int64_t fileRecords = length / RecordSize;

    GotoXY(1, 1);
    WriteText("Loading data records...............");
    GotoXY(1, 3);
    WriteText("Records loaded: 1");
    FlushConsole();

    DiscRecord first;
    ReadAt(fd, &first, RecordSize, 0, name, "read record 1");
    Nodes = static_cast<SortNode*>(std::malloc(sizeof(SortNode)));
    if (Nodes == nullptr) RuntimeError(8, name, "not enough memory for the first record");
    CopyToNode(first, Nodes[0]);
    NoteKeys(0, 1);

    MemoryNeed = fileRecords * NodeSize;
    GotoXY(1, 7);
    WriteText("Your datafile will require ");
    WriteNumber(MemoryNeed + MemoryMargin);
    WriteText(" bytes of memory to sort.");

    if (fileRecords > MaxSortRecords) {
        CloseChecked(fd, name, false);
        EndWithMessage("Oops, your datafile holds " + std::to_string(fileRecords) + " records,",
                       "I can only number " + std::to_string(MaxSortRecords) +
                           " records, exiting.",
                       HeapLowExitCode);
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

    if (fileRecords > 1 && !AllocateNodes(fileRecords)) HeapLow = true;
    while (!HeapLow && NodeCount < fileRecords) {
        int64_t left = fileRecords - NodeCount;
        int count = left < BatchRecords ? static_cast<int>(left) : BatchRecords;
        ReadBatch(fd, name, NodeCount, count);
        NoteKeys(NodeCount, count);
        for (int k = 0; k < count; ++k) {
            SortNode& node = Nodes[NodeCount];
            node.Prev = NodeCount - 1;
            node.Next = -1;
            Nodes[NodeCount - 1].Next = NodeCount;
            ++NodeCount;
        }
        if (ProgressDue()) ShowLoaded();
    }
    CloseChecked(fd, name, false);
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
    SortRecords();
    RewriteRecords();
    if (PoolBytes > 0) munmap(Nodes, PoolBytes);
    else std::free(Nodes);
    Nodes = nullptr;
    PoolBytes = 0;
}
