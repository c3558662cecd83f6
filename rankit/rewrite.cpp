// Writing the ordered list back: a new file beside the data file, numbered 1 to n, flushed
// and put in place of the old one, so that a failure leaves the old file whole.
//
// Each record goes out through one working buffer, which takes a text only up to its
// length: the bytes after it keep what the records before left there. So the file is
// written from its first record on, and each record's bytes depend on all before it.
//
// With workers at hand the file is written early: in the order the ranks alone give (equal
// keys in file order, Phase.Ranked), from the first ranked block on, while the workers
// finish the ranking and one of them does the gap passes. The passes order distinct keys as
// the ranks do, so the early part can differ from the sorted file only where they left
// equal keys in another order; once they are done, MendEqualKeys finds each such place and
// writes the records again from there through the working buffer, until a record comes out
// as it was written: the buffer then holds what it held at that place in the early write, so
// every record after it up to the next such place is already right.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "rankit/ordering.h"
#include "rankit/workers.h"

namespace {

// The run whose screen a runtime error during the early write brings up to date: an error
// preface takes no argument.
SortRun* EarlyRun = nullptr;

// 16 bytes at a time: the bytes of a text, its place in the text, and which to take.
using Piece = uint8_t __attribute__((vector_size(16)));
constexpr Piece Places = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A counted string copied up to its length only over the buffer as it was (before): the
// bytes after it keep what the buffer held. A length beyond the capacity is read as the
// capacity. Piece by piece, each byte chosen without a branch; the last piece overlaps the
// one before it where the capacity is not a multiple of 16, and to may be before.
template <int Capacity>
void CopyText(CountedText<Capacity>& to, const CountedText<Capacity>& before, const CountedText<Capacity>& from)
{
    static_assert(Capacity >= 16);
    uint8_t n = from.Length > Capacity ? Capacity : from.Length;
    for (int at = 0; at < Capacity; at += 16) {
        int piece = std::min(at, Capacity - 16);
        Piece text, held;
        std::memcpy(&text, from.Chars + piece, 16);
        std::memcpy(&held, before.Chars + piece, 16);
        Piece take = reinterpret_cast<Piece>(Places + static_cast<uint8_t>(piece) < n);
        Piece out = (text & take) | (held & ~take);
        std::memcpy(to.Chars + piece, &out, 16);
    }
    to.Length = n;
}

// Puts the record from at place of the file (from 0) in the working buffer to, which held
// before (to itself, or the record written just before it).
void TakeRecord(DiscRecord& to, const DiscRecord& before, int32_t place, const DiscRecord& from)
{
    to.RecNo = static_cast<int16_t>(place + 1);
    CopyText(to.Title, before.Title, from.Title);
    CopyText(to.Artist, before.Artist, from.Artist);
    to.MediaType = from.MediaType;
    for (int k = 0; k < 4; ++k)
        CopyText(to.Notes[k], before.Notes[k], from.Notes[k]);
}

void ShowHeader()
{
    GotoXY(1, 1);
    WriteText("Rewriting sorted datafile.");
    GotoXY(1, 5);
    WriteText("Rewritten: ");
    FlushConsole();
}

void ShowRewritten(int32_t count)
{
    GotoXY(12, 5);
    WriteNumber(count);
    FlushConsole();
}

void OpenNewFile(SortRun& run)
{
    // The old file must be one this user may write, as when it is rewritten in place.
    int old = OpenChecked(run.Target, O_WRONLY, "open for writing");
    CloseChecked(old, run.Name, false);
    run.NewFd = CreateNewFile(run.Name, run.Name, RankitNewFilePrefix);
    run.SizeLimit = FileSizeLimit();
    // The file's blocks taken in one step: the writes then only fill them. Where the file
    // system cannot (or the disk is full, or a size limit stops it) the writes go on as
    // they would and report what fails.
    fallocate(run.NewFd, 0, 0, static_cast<off_t>(run.NodeCount) * RecordSize);
    run.Placed = 0;
    run.InBlock = 0;
    run.Written = 0;
    std::memset(&run.Work, 0, sizeof run.Work);
}

// Writes the block's records and starts putting them on the disk, so that the final flush
// has less left to wait for.
void WriteBlock(SortRun& run)
{
    if (run.InBlock == 0) return;  // (a range of 0 bytes would mean all the rest of the file)
    size_t bytes = static_cast<size_t>(run.InBlock) * RecordSize;
    WriteAtBelow(run.SizeLimit, run.NewFd, run.Phase.Block, bytes, -1, run.Name, "write");
    sync_file_range(run.NewFd, run.Written, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
    run.Written += static_cast<off_t>(bytes);
    run.InBlock = 0;
}

// Gathers places [Placed, end) of the sorted list, node order[place] at each, writing the
// block whenever it is full.
void PutRecords(SortRun& run, const int32_t* order, int32_t end, bool showProgress)
{
    const DiscRecord* records = run.Records;
    DiscRecord* block = run.Phase.Block;
    for (int32_t i = run.Placed; i < end; ++i) {
        // The records are gathered from all over the list: ask for a later one early.
        if (i + 8 < end) {
            const char* ahead = reinterpret_cast<const char*>(&records[order[i + 8]]);
            for (size_t line = 0; line < sizeof(DiscRecord); line += 64)
                __builtin_prefetch(ahead + line);
        }
        // Built in its place in the block from the one before it there.
        DiscRecord& to = block[run.InBlock];
        TakeRecord(to, run.InBlock == 0 ? run.Work : block[run.InBlock - 1], i, records[order[i]]);
        if (++run.InBlock == RewriteBlockRecords) {
            run.Work = to;
            WriteBlock(run);
            if (showProgress && ProgressDue(run)) ShowRewritten(i + 1);
        }
    }
    if (run.InBlock > 0) run.Work = block[run.InBlock - 1];
    run.Placed = end;
}

// Reads records [first, first + count) of the new file back.
void ReadBack(const SortRun& run, DiscRecord* records, int32_t first, int32_t count)
{
    ReadAt(run.NewFd, records, static_cast<size_t>(count) * RecordSize, static_cast<off_t>(first) * RecordSize,
           run.Name, "read back");
}

void WriteBack(const SortRun& run, const DiscRecord* records, int32_t first, int32_t count)
{
    WriteAtBelow(run.SizeLimit, run.NewFd, records, static_cast<size_t>(count) * RecordSize,
                 static_cast<off_t>(first) * RecordSize, run.Name, "write");
}

// Mends places [0, written) of the new file, written early: where the passes left equal keys
// in another order than the ranks, the records are gathered again from the first such place
// on, until one comes out as it was written. A stretch that reaches written leaves the
// working buffer as it is there, else it is put back as it was.
void MendEqualKeys(SortRun& run, int32_t written)
{
    // A run of equal keys is mostly short, and so is the stretch after it: the records
    // written are read back a few at first, more as the stretch goes on.
    DiscRecord* before = run.Phase.ReadBack;
    DiscRecord atEnd = run.Work;
    DiscRecord& work = run.Work;
    DiscRecord* block = run.Phase.Block;
    const int32_t* sorted = run.SortedOrder;
    const int32_t* ranked = run.Phase.Ranked;
    int32_t place = 0;
    for (; place < written; ++place) {
        if (sorted[place] == ranked[place]) continue;
        // The working buffer as it was before place is the record written there.
        int32_t from = place == 0 ? 0 : place - 1, chunk = 4;
        int32_t have = std::min(chunk + place - from, written - from), at = 0;  // before[at, have): to come
        ReadBack(run, before, from, have);
        if (place == 0)
            std::memset(&work, 0, sizeof work);
        else
            work = before[at++];
        int32_t first = place, mended = 0;  // block holds the mended records from first
        for (; place < written; ++place) {
            TakeRecord(work, work, place, run.Records[sorted[place]]);
            if (at == have) {
                have = std::min(chunk, written - place);
                ReadBack(run, before, place, have);
                at = 0;
                chunk = std::min(2 * chunk, ReadBackRecords);
            }
            if (std::memcmp(&work, &before[at++], sizeof work) == 0) break;
            block[mended++] = work;
            if (mended == RewriteBlockRecords) {
                WriteBack(run, block, first, mended);
                first += mended;
                mended = 0;
            }
        }
        WriteBack(run, block, first, mended);
    }
    if (place == written) work = atEnd;  // (the last stretch ended before it)
}

// The old file's release, by the first thread that comes to it.
void ReleaseJob(SortRun& run)
{
    if (!run.Shared.ReleaseTaken.exchange(true, std::memory_order_acq_rel)) ReleaseLoadedFile(run, run.Released);
}

Outcome FinishFile(SortRun& run)
{
    WriteBlock(run);
    ShowRewritten(run.NodeCount);
    // The old file is read no more: its cached pages are given back while the disk writes,
    // by a worker while this thread waits for the flush (without one, before the flush).
    bool cutShort = LoadCutShort();
    run.Released = HoldLoadedFile(run);
    run.Shared.ReleaseTaken.store(false, std::memory_order_relaxed);
    ForkWorkers(run, ReleaseJob);
    if (WorkerCount(run) == 1) ReleaseJob(run);
    bool placed = !cutShort && CommitNewFileOver(run.NewFd, run.Name, run.Loaded);
    run.NewFd = -1;
    ReleaseJob(run);
    JoinWorkers(run);
    if (!placed) {
        DiscardNewFile();
        return Failure(100, run.Target, "cannot sort: the file was changed while it was being sorted");
    }
    return Ended(Ending::Sorted);
}

Outcome RewriteRecords(SortRun& run)
{
    ShowHeader();
    OpenNewFile(run);
    PutRecords(run, run.SortedOrder, run.NodeCount, true);
    return FinishFile(run);
}

// The gap passes and the sorted order, by the first thread through with the ranking.
void RunPasses(SortRun& run)
{
    EndSort(run);
    run.Shared.PassesDone.store(true, std::memory_order_release);
}

void RankThenPassesJob(SortRun& run)
{
    RankToTheEnd(run);
    if (!run.Shared.PassesTaken.exchange(true, std::memory_order_acq_rel)) RunPasses(run);
}

// Waits for the sort (ranking the rest, and doing the passes where no worker has taken
// them), and brings the screen to the rewrite as it is shown when the sort is done first.
Ending CatchUpScreen(SortRun& run)
{
    if (run.SortShown) return Ending::Going;
    run.SortShown = true;
    RankThenPassesJob(run);
    JoinWorkers(run);
    Ending shown = ShowSortResult(run);
    if (shown == Ending::Going) ShowHeader();
    return shown;
}

void CatchUpEarlyRun() { CatchUpScreen(*EarlyRun); }

}  // namespace

Outcome SortAndRewrite(SortRun& run)
{
    Ending begun = BeginSort(run);
    if (begun != Ending::Going) return Ended(begun);
    int32_t count = run.NodeCount;
    if (WorkerCount(run) == 1) {
        RankRecords(run, count);
        EndSort(run);
        Ending shown = ShowSortResult(run);
        if (shown != Ending::Going) return Ended(shown);
        return RewriteRecords(run);
    }
    // The ranking on the workers, then the gap passes and the sorted order on one of them.
    Sharing& shared = run.Shared;
    shared.PassesTaken.store(false, std::memory_order_relaxed);
    shared.PassesDone.store(false, std::memory_order_relaxed);
    ListRanking(run, count);
    ForkWorkers(run, RankThenPassesJob);
    run.SortShown = false;
    // A failure now is reported where it would be without the workers: after the sort.
    EarlyRun = &run;
    SetErrorPreface(CatchUpEarlyRun);
    OpenNewFile(run);
    // Until the passes are done the file is written in the order of the ranks, each block
    // once its places are ranked (this thread ranks a part while it waits for one, or waits
    // for a part to be done); then the part written is mended, and the rest written in the
    // sorted order.
    while (run.Placed < count && !shared.PassesDone.load(std::memory_order_acquire)) {
        uint32_t seen = shared.Progress.load(std::memory_order_acquire);
        int32_t end = std::min(run.Placed + RewriteBlockRecords, count);
        if (RankedUpTo(run, end))
            PutRecords(run, run.Phase.Ranked, end, false);
        else if (!HelpRanking(run))
            shared.Progress.wait(seen, std::memory_order_acquire);
    }
    WriteBlock(run);
    Ending shown = CatchUpScreen(run);
    SetErrorPreface(nullptr);
    EarlyRun = nullptr;
    if (shown != Ending::Going) {
        close(run.NewFd);
        run.NewFd = -1;
        DiscardNewFile();
        return Ended(shown);
    }
    MendEqualKeys(run, run.Placed);
    PutRecords(run, run.SortedOrder, count, true);
    return FinishFile(run);
}
