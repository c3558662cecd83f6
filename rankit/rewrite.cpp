// Writing the ordered list back: a new file beside the data file, numbered 1 to n, synced
// and renamed over the old one, so that a failure leaves the old file whole.
//
// Each record goes out through one working buffer, which takes a text only up to its
// length: the bytes after it keep what the records before left there. With workers, the
// blocks of the file are gathered by the other workers at once, each from the state of the
// buffer at its block's start, while this thread writes the finished ones in order.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "rankit/ordering.h"

namespace {

constexpr int TextFields = 6;  // title, artist, the four notes
constexpr int MaxBlocks = (MaxSortRecords + RewriteBlockRecords - 1) / RewriteBlockRecords;

DiscRecord Work;  // the working buffer of the rewrite on this thread alone; starts zeroed

char* FieldChars(DiscRecord& r, int field)
{
    return field == 0 ? r.Title.Chars : field == 1 ? r.Artist.Chars : r.Notes[field - 2].Chars;
}

const char* FieldChars(const DiscRecord& r, int field) { return FieldChars(const_cast<DiscRecord&>(r), field); }

uint8_t FieldLength(int32_t node, int field)
{
    return field == 0 ? TitleLengths[node] : field == 1 ? ArtistLengths[node] : NoteLengths[field - 2][node];
}

// A counted string copied up to its length only: the bytes after it keep what the
// buffer held. A length beyond the capacity is read as the capacity.
template <int Capacity>
void CopyText(CountedText<Capacity>& to, const CountedText<Capacity>& from)
{
    int n = from.Length > Capacity ? Capacity : from.Length;
    std::memcpy(to.Chars, from.Chars, static_cast<size_t>(n));
    to.Length = static_cast<uint8_t>(n);
}

// Fills block with the records of places [first, end) of the sorted list, through work.
void Gather(DiscRecord& work, int32_t first, int32_t end, DiscRecord* block)
{
    for (int32_t i = first; i < end; ++i) {
        // The records are gathered from all over the list: ask for a later one early.
        if (i + 8 < end) {
            const char* ahead = reinterpret_cast<const char*>(&LoadedRecords[SortedOrder[i + 8]]);
            for (size_t line = 0; line < sizeof(DiscRecord); line += 64)
                __builtin_prefetch(ahead + line);
        }
        const DiscRecord& from = LoadedRecords[SortedOrder[i]];
        work.RecNo = static_cast<int16_t>(i + 1);
        CopyText(work.Title, from.Title);
        CopyText(work.Artist, from.Artist);
        work.MediaType = from.MediaType;
        for (int k = 0; k < 4; ++k)
            CopyText(work.Notes[k], from.Notes[k]);
        block[i - first] = work;
    }
}

// The working buffer's text bytes at the start of a block: for each field, the records
// whose bytes are still there, the oldest (and longest) first. Record n of such a list
// left bytes [0, Length) behind, of which the later ones hide the beginning.
struct Leftover {
    uint8_t Length;
    int32_t Node;
};
struct BufferState {
    Leftover Fields[TextFields][71];
    int Count[TextFields];
};

BufferState BlockStarts[MaxBlocks];
std::atomic<int32_t> StartsKnown{0};    // blocks whose start state is in BlockStarts
std::atomic<int32_t> BlocksWritten{0};  // blocks written, in order, from the first
std::atomic<int32_t> BlockFilled[MaxBlocks];
int32_t Blocks = 0;

void AwaitAtLeast(const std::atomic<int32_t>& value, int32_t least)
{
    for (int32_t seen; (seen = value.load(std::memory_order_acquire)) < least;)
        AwaitChange(value, seen);
}

void Publish(std::atomic<int32_t>& value, int32_t to)
{
    value.store(to, std::memory_order_release);
    value.notify_all();
}

// Follows the lengths through the sorted list, noting the buffer's state at each block
// start. Only lengths are read: each record replaces the entries it covers.
void FindBlockStarts()
{
    BufferState state{};
    for (int32_t b = 0; b < Blocks; ++b) {
        BlockStarts[b] = state;
        Publish(StartsKnown, b + 1);
        int32_t end = std::min<int32_t>((b + 1) * RewriteBlockRecords, NodeCount);
        for (int32_t i = b * RewriteBlockRecords; i < end; ++i) {
            int32_t node = SortedOrder[i];
            for (int f = 0; f < TextFields; ++f) {
                uint8_t length = FieldLength(node, f);
                if (length == 0) continue;
                int& count = state.Count[f];
                while (count > 0 && state.Fields[f][count - 1].Length <= length)
                    --count;
                state.Fields[f][count++] = {length, node};
            }
        }
    }
}

void GatherBlock(int32_t b)
{
    DiscRecord work;
    std::memset(&work, 0, sizeof work);
    const BufferState& state = BlockStarts[b];
    for (int f = 0; f < TextFields; ++f) {
        for (int e = 0; e < state.Count[f]; ++e) {
            const Leftover& left = state.Fields[f][e];
            std::memcpy(FieldChars(work, f), FieldChars(LoadedRecords[left.Node], f), left.Length);
        }
    }
    int32_t first = b * RewriteBlockRecords;
    int32_t end = std::min(first + RewriteBlockRecords, NodeCount);
    Gather(work, first, end, Phase.Blocks[b % Phase.Slots]);
}

// Worker w (from 1) gathers blocks w - 1, w - 1 + (workers - 1), ..., each once its start
// state is known and its slot has been written out.
void GatherJob(int worker, int workers)
{
    for (int32_t b = worker - 1; b < Blocks; b += workers - 1) {
        AwaitAtLeast(StartsKnown, b + 1);
        AwaitAtLeast(BlocksWritten, b - Phase.Slots + 1);
        GatherBlock(b);
        Publish(BlockFilled[b], 1);
    }
}

// Writes the first bytes of the block at written and starts putting them on the disk, so
// that the final flush has less left to wait for.
void WriteBlock(int fd, const std::string& name, const DiscRecord* block, size_t bytes, off_t& written)
{
    if (bytes == 0) return;  // (a range of 0 bytes would mean all the rest of the file)
    WriteAt(fd, block, bytes, -1, name, "write");
    sync_file_range(fd, written, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
    written += static_cast<off_t>(bytes);
}

void ShowRewritten(int32_t count)
{
    GotoXY(12, 5);
    WriteNumber(count);
    FlushConsole();
}

void WriteAllBlocks(int fd, const std::string& name)
{
    Blocks = (NodeCount + RewriteBlockRecords - 1) / RewriteBlockRecords;
    bool shared = WorkerCount() > 1 && Blocks > 1;
    if (shared) {
        StartsKnown.store(0, std::memory_order_relaxed);
        BlocksWritten.store(0, std::memory_order_relaxed);
        for (int32_t b = 0; b < Blocks; ++b)
            BlockFilled[b].store(0, std::memory_order_relaxed);
        StartOnWorkers(GatherJob);
        FindBlockStarts();
    }
    off_t written = 0;
    for (int32_t b = 0; b < Blocks; ++b) {
        int32_t first = b * RewriteBlockRecords;
        int32_t end = std::min(first + RewriteBlockRecords, NodeCount);
        DiscRecord* block = Phase.Blocks[b % Phase.Slots];
        if (shared)
            AwaitAtLeast(BlockFilled[b], 1);
        else
            Gather(Work, first, end, block);
        WriteBlock(fd, name, block, sizeof(DiscRecord) * static_cast<size_t>(end - first), written);
        if (shared) Publish(BlocksWritten, b + 1);
        if (ProgressDue()) ShowRewritten(end);
    }
    if (shared) WaitForWorkers();
}

}  // namespace

void RewriteRecords()
{
    GotoXY(1, 1);
    WriteText("Rewriting sorted datafile.");
    GotoXY(1, 5);
    WriteText("Rewritten: ");
    FlushConsole();

    std::string name = MatchFileName(DataFileName);
    // The old file must be one this user may write, as when it is rewritten in place.
    int old = OpenChecked(ReplacementTarget(name), O_WRONLY, "open for writing");
    CloseChecked(old, name, false);
    int fd = CreateNewFile(name, name, RankitNewFilePrefix);
    // The file's blocks taken in one step: the writes then only fill them. Where the file
    // system cannot (or the disk is full, or a size limit stops it) the writes go on as
    // they would and report what fails.
    fallocate(fd, 0, 0, static_cast<off_t>(NodeCount) * RecordSize);

    WriteAllBlocks(fd, name);
    ShowRewritten(NodeCount);

    // The old file is read no more: its cached pages are given back while the disk writes.
    ReleaseLoadedFile();
    CheckLoadedFileUnchanged();
    CommitNewFile(fd, name);
}
