// Writing the ordered list back: a new file beside the data file, numbered 1 to n, synced
// and renamed over the old one, so that a failure leaves the old file whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "rankit/rankit.h"

namespace {

DiscRecord Work;  // the one working buffer; starts zeroed

// A counted string copied up to its length only: the bytes after it keep what the
// buffer held. A length beyond the capacity is read as the capacity.
template <int Capacity>
void CopyText(CountedText<Capacity>& to, const CountedText<Capacity>& from)
{
    int n = from.Length > Capacity ? Capacity : from.Length;
    std::memcpy(to.Chars, from.Chars, static_cast<size_t>(n));
    to.Length = static_cast<uint8_t>(n);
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

    DiscRecord* block = RewriteBlock();
    int used = 0;
    off_t written = 0;
    for (int32_t i = 1; i <= NodeCount; ++i) {
        // The records are gathered from all over the list: ask for a later one early.
        if (i + 8 <= NodeCount) {
            const char* ahead = reinterpret_cast<const char*>(&LoadedRecords[SortedOrder[i + 7]]);
            for (int line = 0; line < RecordSize; line += 64)
                __builtin_prefetch(ahead + line);
        }
        const DiscRecord& from = LoadedRecords[SortedOrder[i - 1]];
        Work.RecNo = static_cast<int16_t>(i);
        CopyText(Work.Title, from.Title);
        CopyText(Work.Artist, from.Artist);
        Work.MediaType = from.MediaType;
        for (int k = 0; k < 4; ++k)
            CopyText(Work.Notes[k], from.Notes[k]);
        block[used] = Work;
        if (++used == BlockRecords) {
            WriteBlock(fd, name, block, sizeof(DiscRecord) * BlockRecords, written);
            used = 0;
            if (ProgressDue()) ShowRewritten(i);
        }
    }
    WriteBlock(fd, name, block, static_cast<size_t>(used) * RecordSize, written);
    ShowRewritten(NodeCount);

    // The old file is read no more: its cached pages are given back while the disk writes.
    ReleaseLoadedFile();
    CheckLoadedFileUnchanged();
    CommitNewFile(fd, name);
}
