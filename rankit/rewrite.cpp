// Writing the ordered list back: a new file beside the data file, numbered 1 to n, synced
// and renamed over the old one, so that a failure leaves the old file whole.
//
// Each record goes out through one working buffer, which takes a text only up to its
// length: the bytes after it keep what the records before left there. So the file is
// written from its first record on. With workers at hand, the file is written in the
// order the ranks alone give, from the first ranked block on, while they finish the ranking
// and one of them does the gap passes; only the records of equal keys can then be out of
// place, and they are mended once the passes are done.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "rankit/ordering.h"

namespace {

DiscRecord Work;  // the one working buffer; starts zeroed

std::string NewName;  // the data file as named
int NewFd = -1;
int32_t Placed = 0;  // places of the sorted list gathered so far
int32_t InBlock = 0;  // of them in the block, not yet written
off_t Written = 0;
int ReleasedFile = -1;  // the loaded file, held open for its release

// A counted string copied up to its length only: the bytes after it keep what the
// buffer held. A length beyond the capacity is read as the capacity.
template <int Capacity>
void CopyText(CountedText<Capacity>& to, const CountedText<Capacity>& from)
{
    int n = from.Length > Capacity ? Capacity : from.Length;
    std::memcpy(to.Chars, from.Chars, static_cast<size_t>(n));
    to.Length = static_cast<uint8_t>(n);
}

// Puts the record from at place of the file (from 0) in the working buffer.
void TakeRecord(int32_t place, const DiscRecord& from)
{
    Work.RecNo = static_cast<int16_t>(place + 1);
    CopyText(Work.Title, from.Title);
    CopyText(Work.Artist, from.Artist);
    Work.MediaType = from.MediaType;
    for (int k = 0; k < 4; ++k)
        CopyText(Work.Notes[k], from.Notes[k]);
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

void OpenNewFile()
{
    NewName = MatchFileName(DataFileName);
    // The old file must be one this user may write, as when it is rewritten in place.
    int old = OpenChecked(ReplacementTarget(NewName), O_WRONLY, "open for writing");
    CloseChecked(old, NewName, false);
    NewFd = CreateNewFile(NewName, NewName, RankitNewFilePrefix);
    // The file's blocks taken in one step: the writes then only fill them. Where the file
    // system cannot (or the disk is full, or a size limit stops it) the writes go on as
    // they would and report what fails.
    fallocate(NewFd, 0, 0, static_cast<off_t>(NodeCount) * RecordSize);
    Placed = 0;
    InBlock = 0;
    Written = 0;
}

// Writes the block's records and starts putting them on the disk, so that the final flush
// has less left to wait for.
void WriteBlock()
{
    if (InBlock == 0) return;  // (a range of 0 bytes would mean all the rest of the file)
    size_t bytes = static_cast<size_t>(InBlock) * RecordSize;
    WriteAt(NewFd, Phase.Block, bytes, -1, NewName, "write");
    sync_file_range(NewFd, Written, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
    Written += static_cast<off_t>(bytes);
    InBlock = 0;
}

// Gathers places [Placed, end) of the sorted list, node order[place] at each, writing the
// block whenever it is full.
void PutRecords(const int32_t* order, int32_t end, bool showProgress)
{
    DiscRecord* block = Phase.Block;
    for (int32_t i = Placed; i < end; ++i) {
        // The records are gathered from all over the list: ask for a later one early.
        if (i + 8 < end) {
            const char* ahead = reinterpret_cast<const char*>(&LoadedRecords[order[i + 8]]);
            for (size_t line = 0; line < sizeof(DiscRecord); line += 64)
                __builtin_prefetch(ahead + line);
        }
        TakeRecord(i, LoadedRecords[order[i]]);
        block[InBlock] = Work;
        if (++InBlock == RewriteBlockRecords) {
            WriteBlock();
            if (showProgress && ProgressDue()) ShowRewritten(i + 1);
        }
    }
    Placed = end;
}

// Reads records [first, first + count) of the new file back.
void ReadBack(DiscRecord* records, int32_t first, int32_t count)
{
    ReadAt(NewFd, records, static_cast<size_t>(count) * RecordSize, static_cast<off_t>(first) * RecordSize, NewName,
           "read back");
}

void WriteBack(const DiscRecord* records, int32_t first, int32_t count)
{
    WriteAt(NewFd, records, static_cast<size_t>(count) * RecordSize, static_cast<off_t>(first) * RecordSize, NewName,
            "write");
}

// Where the passes left equal keys in another order than the file has them, the records
// are gathered again from the first such place on, until one comes out as it was written:
// the working buffer then holds what it held, and the places up to the next such place
// are as they should be. Mends places [0, written) of the new file; a stretch that reaches
// written leaves the working buffer as it is there, else it is put back as it was.
void MendEqualKeys(int32_t written)
{
    // A run of equal keys is mostly short, and so is the stretch after it: the records
    // written are read back a few at first, more as the stretch goes on.
    constexpr int32_t MostRead = 256;
    static DiscRecord before[MostRead];
    DiscRecord atEnd = Work;
    DiscRecord* block = Phase.Block;
    int32_t place = 0;
    for (; place < written; ++place) {
        if (SortedOrder[place] == Phase.Ranked[place]) continue;
        // The working buffer as it was before place is the record written there.
        int32_t from = place == 0 ? 0 : place - 1, chunk = 4;
        int32_t have = std::min(chunk + place - from, written - from), at = 0;  // before[at, have): to come
        ReadBack(before, from, have);
        if (place == 0)
            std::memset(&Work, 0, sizeof Work);
        else
            Work = before[at++];
        int32_t first = place, mended = 0;  // block holds the mended records from first
        for (; place < written; ++place) {
            TakeRecord(place, LoadedRecords[SortedOrder[place]]);
            if (at == have) {
                have = std::min(chunk, written - place);
                ReadBack(before, place, have);
                at = 0;
                chunk = std::min(2 * chunk, MostRead);
            }
            if (std::memcmp(&Work, &before[at++], sizeof Work) == 0) break;
            block[mended++] = Work;
            if (mended == RewriteBlockRecords) {
                WriteBack(block, first, mended);
                first += mended;
                mended = 0;
            }
        }
        WriteBack(block, first, mended);
    }
    if (place == written) Work = atEnd;  // (the last stretch ended before it)
}

void ReleaseTask() { ReleaseLoadedFile(ReleasedFile); }

void FinishFile()
{
    WriteBlock();
    ShowRewritten(NodeCount);
    // The old file is read no more: its cached pages are given back while the disk writes,
    // by a worker while this thread waits for the flush.
    ReleasedFile = HoldLoadedFile();
    bool helped = WorkerCount() > 1;
    if (helped)
        HandOutTask(ReleaseTask);
    else
        ReleaseTask();
    CommitOverLoadedFile(NewFd, NewName);
    if (helped) FinishTask();
}

// The gap passes, done by the first thread that is through with the ranking.
std::atomic<bool> PassesTaken{false}, PassesDone{false};

void RunPasses()
{
    EndSort();
    PassesDone.store(true, std::memory_order_release);
}

// Every worker takes part in the ranking; the first one through does the gap passes.
void RankThenSortJob()
{
    RankToTheEnd();
    if (!PassesTaken.exchange(true, std::memory_order_acq_rel)) RunPasses();
}

// Waits for the gap passes; where no worker has taken them, ranks and does them here.
void FinishPasses()
{
    RankToTheEnd();
    if (!PassesTaken.exchange(true, std::memory_order_acq_rel)) {
        RunPasses();
        return;
    }
    for (int spins = 1; !PassesDone.load(std::memory_order_acquire); ++spins) {
        SpinPause();
        if (spins % 1024 == 0) sched_yield();
    }
}

bool SortShown = false;

// Waits for the sort, and brings the screen to the rewrite as it is shown when the sort is
// done first.
void CatchUpScreen()
{
    if (SortShown) return;
    SortShown = true;
    FinishPasses();
    ShowSortResult();
    ShowHeader();
}

}  // namespace

void RewriteRecords()
{
    ShowHeader();
    OpenNewFile();
    PutRecords(SortedOrder, NodeCount, true);
    FinishFile();
}

void SortAndRewrite()
{
    BeginSort();
    if (WorkerCount() == 1) {
        RankRecords(NodeCount);
        EndSort();
        ShowSortResult();
        RewriteRecords();
        return;
    }
    // The ranking on the workers, then the gap passes and the sorted order on one of them.
    ListRanking(NodeCount);
    PostOnWorkers(RankThenSortJob);
    SortShown = false;
    // A failure now is reported where it would be without the workers: after the sort.
    SetErrorPreface(CatchUpScreen);
    OpenNewFile();
    // Until the passes are done the file is written in the order of the ranks, each block
    // once its places are ranked (this thread ranks a part while it waits for one); then the
    // part written is mended, and the rest written in the sorted order.
    while (Placed < NodeCount && !PassesDone.load(std::memory_order_acquire)) {
        int32_t end = std::min(Placed + RewriteBlockRecords, NodeCount);
        if (RankedUpTo(end))
            PutRecords(Phase.Ranked, end, false);
        else if (!HelpRanking())
            SpinPause();
    }
    WriteBlock();
    CatchUpScreen();
    SetErrorPreface(nullptr);
    MendEqualKeys(Placed);
    PutRecords(SortedOrder, NodeCount, true);
    FinishFile();
}
