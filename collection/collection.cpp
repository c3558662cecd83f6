// The collection data file ALBRY.DAT: single-record operations, the sequential pass and
// the packing rewrite.
#include "collection/collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "collection/file_io.h"
#include "platform/files.h"

DiscRecord CurrentRecord;
int32_t RecordCount = 0;

namespace {

constexpr size_t PassBlockRecords = 256;   // about 100 KB per read
constexpr size_t PackBlockSize = 256 * RecordSize;

off_t OffsetOf(int32_t n)
{
    return static_cast<off_t>(n - 1) * RecordSize;
}

std::string DataName()
{
    return MatchFileName(DataFileName);
}

// Matching the name scans the directory, which would cost more than the record itself on
// every single-record operation, so the name found is kept and matched again only when it
// no longer opens (the file was removed or renamed behind the program's back).
std::string KnownName;

// Opens the data file for reading and writing; name comes back as the name opened.
int OpenData(std::string& name)
{
    if (!KnownName.empty()) {
        int fd = open(KnownName.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            name = KnownName;
            return fd;
        }
    }
    name = KnownName = DataName();
    return OpenChecked(name, O_RDWR, "open");
}

void CheckPosition(int32_t n, const std::string& name, const char* what)
{
    // A position before the first record cannot be sought to.
    if (n < 1) RuntimeError(100, name, std::string("cannot ") + what + " record " + std::to_string(n));
}

// The sequential pass.
struct Pass {
    int Fd = -1;
    std::string Name;
    int64_t Records = 0;     // whole records in the file when the pass began
    int64_t Next = 0;        // index of the next record to hand out
    std::vector<DiscRecord> Block;
    size_t BlockUsed = 0;    // records in Block
    size_t BlockNext = 0;    // next record of Block to hand out
};
Pass ThePass;

// The packing rewrite.
struct Pack {
    BlockWriter Writer;
    std::string BakName;
    int32_t Count = 0;
};
Pack ThePack;

}  // namespace

void CreateCollection()
{
    // An existing (empty) file of any case is written into, never a second one beside it.
    std::string name = DataName();
    int fd = OpenChecked(name, O_WRONLY | O_CREAT | O_TRUNC, "create");
    std::memset(&CurrentRecord, 0, sizeof CurrentRecord);
    CurrentRecord.RecNo = 1;
    SetText(CurrentRecord.Title, "Lanterns Over Still Water");
    SetText(CurrentRecord.Artist, "Blue Marlo");
    CurrentRecord.MediaType = 'C';
    SetText(CurrentRecord.Notes[0], "Doesn't everyone have it?!");
    WriteAt(fd, &CurrentRecord, RecordSize, 0, name, "write record 1");
    CloseChecked(fd, name, true);
    RecordCount = 1;
}

int32_t CountRecords()
{
    std::string name;
    int fd = OpenData(name);
    off_t records = FileLength(fd, name) / RecordSize;
    CloseChecked(fd, name, false);
    return records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
}

void ReadRecordAt(int32_t n)
{
    CheckPosition(n, DataFileName, "read");
    std::string name;
    int fd = OpenData(name);
    ReadAt(fd, &CurrentRecord, RecordSize, OffsetOf(n), name, "read record " + std::to_string(n));
    CloseChecked(fd, name, false);
}

void WriteRecordAt(int32_t n)
{
    CheckPosition(n, DataFileName, "write");
    std::string name;
    int fd = OpenData(name);
    WriteAt(fd, &CurrentRecord, RecordSize, OffsetOf(n), name, "write record " + std::to_string(n));
    CloseChecked(fd, name, true);
}

void MarkDeletedAt(int32_t n)
{
    if (n <= 1 || n > RecordCount) return;
    std::string name;
    int fd = OpenData(name);
    std::string what = "record " + std::to_string(n);
    ReadAt(fd, &CurrentRecord, RecordSize, OffsetOf(n), name, "read " + what);
    CurrentRecord.RecNo = 0;
    WriteAt(fd, &CurrentRecord, RecordSize, OffsetOf(n), name, "write " + what);
    CloseChecked(fd, name, true);
}

void AppendRecord()
{
    std::string name;
    int fd = OpenData(name);
    off_t whole = FileLength(fd, name) / RecordSize;
    WriteAt(fd, &CurrentRecord, RecordSize, whole * RecordSize, name,
            "write record " + std::to_string(whole + 1));
    CloseChecked(fd, name, true);
}

void OpenPass()
{
    if (ThePass.Fd >= 0) ClosePass();
    ThePass.Fd = OpenData(ThePass.Name);
    ThePass.Records = FileLength(ThePass.Fd, ThePass.Name) / RecordSize;
    ThePass.Next = 0;
    ThePass.Block.resize(PassBlockRecords);
    ThePass.BlockUsed = 0;
    ThePass.BlockNext = 0;
}

bool PassAtEnd()
{
    return ThePass.Fd < 0 || ThePass.Next >= ThePass.Records;
}

void PassRead()
{
    if (PassAtEnd()) {
        RuntimeError(100, ThePass.Fd < 0 ? DataName() : ThePass.Name,
                     "cannot read past the last record");
    }
    if (ThePass.BlockNext == ThePass.BlockUsed) {
        int64_t left = ThePass.Records - ThePass.Next;
        size_t count = left < static_cast<int64_t>(PassBlockRecords) ? static_cast<size_t>(left)
                                                                     : PassBlockRecords;
        ReadAt(ThePass.Fd, ThePass.Block.data(), count * RecordSize, ThePass.Next * RecordSize,
               ThePass.Name, "read record " + std::to_string(ThePass.Next + 1));
        ThePass.BlockUsed = count;
        ThePass.BlockNext = 0;
    }
    CurrentRecord = ThePass.Block[ThePass.BlockNext++];
    ++ThePass.Next;
}

void ClosePass()
{
    if (ThePass.Fd < 0) return;
    int fd = ThePass.Fd;
    ThePass.Fd = -1;
    CloseChecked(fd, ThePass.Name, false);
}

void PackBegin()
{
    ThePack.BakName = MatchFileName(PackFileName);
    ThePack.Count = 0;
    int fd = OpenChecked(ThePack.BakName, O_WRONLY | O_CREAT | O_TRUNC, "create");
    // The packed collection keeps the permissions of the file it replaces.
    struct stat st;
    std::string data = ReplacementTarget(DataName());
    if (stat(data.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    StartBlocks(ThePack.Writer, fd, ThePack.BakName, PackBlockSize);
}

void PackWrite(const DiscRecord& record)
{
    DiscRecord copy = record;
    copy.RecNo = static_cast<int16_t>(ThePack.Count + 1);
    PutBytes(ThePack.Writer, &copy, RecordSize);
    ++ThePack.Count;
}

int32_t PackFinish()
{
    std::string data = DataName();
    FlushBlocks(ThePack.Writer);
    CommitReplacement(ThePack.Writer.Fd, ThePack.BakName, ThePack.BakName, ReplacementTarget(data),
                      data);
    ThePack.Writer.Fd = -1;
    RecordCount = ThePack.Count;
    return ThePack.Count;
}
