// The collection data file ALBRY.DAT: single-record operations, the sequential pass and
// the packing rewrite.
#include "collection/collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "collection/file_io.h"
#include "collection/record_reader.h"
#include "platform/files.h"
#include "platform/lock.h"

DiscRecord CurrentRecord;
int32_t RecordCount = 0;

namespace {

constexpr size_t PackBlockSize = 256 * RecordSize;

off_t OffsetOf(int32_t n) { return static_cast<off_t>(n - 1) * RecordSize; }

std::string DataName() { return MatchFileName(DataFileName); }

// Matching the name scans the directory, which would cost more than the record itself on
// every single-record operation, so the name found is kept and matched again only when it
// no longer opens (the file was removed or renamed behind the program's back).
std::string KnownName;

// Opens the data file for reading and writing; name comes back as the name opened, and st
// as the status of the file opened.
int OpenData(std::string& name, struct stat& st)
{
    if (!KnownName.empty()) {
        int fd = open(KnownName.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            name = KnownName;
            return fd;
        }
    }
    name = KnownName = DataName();
    return OpenCollectionFile(name, O_RDWR, "open", &st);
}

int OpenData(std::string& name)
{
    struct stat st;
    return OpenData(name, st);
}

void CheckPosition(int32_t n, const std::string& name, const char* what)
{
    // A position before the first record cannot be sought to.
    if (n < 1) RuntimeError(100, name, std::string("cannot ") + what + " record " + std::to_string(n));
}

// The sequential pass.
struct Pass {
    RecordReader Reader;
    dev_t Device = 0;  // the file read
    ino_t Inode = 0;
};
Pass ThePass;

// The packing rewrite.
struct Pack {
    BlockWriter Writer;
    std::string DataName;  // the data file as matched
    std::string Target;    // its real file (a link resolved), which the packed file replaces
    std::string BakName;   // the scratch file's name, as reported
    std::string BakPath;   // and its path, beside Target
    ExpectedFile Began;    // the collection's file when the pack began
    int64_t Records = 0;   // and its whole records then
    int32_t Count = 0;     // records written to the scratch file
};
Pack ThePack;

// Flushes the record just written, so that the program reports only what is on disk. A
// file that cannot be synced (a device) has nothing to flush.
void FlushRecord(int fd, const std::string& name)
{
    if (fdatasync(fd) == 0 || errno == EINVAL) return;
    int err = errno;
    RuntimeError(101, name, "cannot flush to disk", err);
}

// The cleanup that was in place before the pack made its scratch file.
CleanupProc CleanupBeforePack = nullptr;

// The scratch file given up: closed and removed (it was created by this pack).
void AbandonPack()
{
    if (ThePack.Writer.Fd < 0) return;
    close(ThePack.Writer.Fd);
    ThePack.Writer.Fd = -1;
    unlink(ThePack.BakPath.c_str());
    SetErrorCleanup(CleanupBeforePack);
}

// A pack that fails (a read of the pass, a write) leaves no scratch file behind.
void AbandonPackOnError()
{
    AbandonPack();
    if (CleanupBeforePack != nullptr) CleanupBeforePack();
}

// Removes a stale scratch file left by a pack that failed or was killed: a regular file or
// a link, never followed. Returns a refusal for anything else at that name.
std::string RemoveStaleScratch(const struct stat& data)
{
    struct stat bak;
    if (lstat(ThePack.BakPath.c_str(), &bak) != 0) {
        if (errno == ENOENT) return "";
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), ThePack.BakName, "cannot look at the old scratch file", err);
    }
    if (!S_ISREG(bak.st_mode) && !S_ISLNK(bak.st_mode))
        return ThePack.BakName + " is not a plain file; move it away to pack.";
    // The collection's only name: removing it would remove the collection. (A second hard
    // link or a symbolic link to it is only a name, and goes.)
    if (S_ISREG(bak.st_mode) && bak.st_dev == data.st_dev && bak.st_ino == data.st_ino && bak.st_nlink <= 1)
        return "The data file itself is named " + ThePack.BakName + ", cannot pack.";
    if (unlink(ThePack.BakPath.c_str()) != 0) {
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), ThePack.BakName, "cannot remove the old scratch file", err);
    }
    return "";
}

// The new file takes the collection's owner, group and mode; a refusal when it cannot.
std::string CarryOwnership(int fd, const struct stat& data)
{
    switch (CarryOwnerAndMode(fd, data)) {
    case OwnershipFault::None:
        return "";
    case OwnershipFault::ReadBack:
        return "Pack cannot read back its scratch file.";
    case OwnershipFault::Owner:
        return "Pack cannot give the packed file the data file's owner.";
    case OwnershipFault::Mode:
        return "Pack cannot give the packed file the data file's permissions.";
    }
    return "";
}

}  // namespace

void CreateCollection()
{
    // An existing (empty) file of any case is written into, never a second one beside it.
    std::string name = DataName();
    int fd = OpenCollectionFile(name, O_WRONLY | O_CREAT | O_TRUNC, "create");
    std::memset(&CurrentRecord, 0, sizeof CurrentRecord);
    CurrentRecord.RecNo = 1;
    SetText(CurrentRecord.Title, "Lanterns Over Still Water");
    SetText(CurrentRecord.Artist, "Blue Marlo");
    CurrentRecord.MediaType = 'C';
    SetText(CurrentRecord.Notes[0], "Doesn't everyone have it?!");
    WriteAt(fd, &CurrentRecord, RecordSize, 0, name, "write record 1");
    CloseChecked(fd, name, true);
    RecordCount = 1;
    // The file is new: the lock taken at the start had none to hold.
    RelockCollectionFile();
}

int32_t CountRecords()
{
    std::string name;
    struct stat st;
    int fd = OpenData(name, st);
    off_t records = st.st_size / RecordSize;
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
    FlushRecord(fd, name);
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
    FlushRecord(fd, name);
    CloseChecked(fd, name, true);
}

namespace {

// An append that failed part-way (the disk full) is cut back to the file as it was, so that
// no part of a record stays behind the whole ones.
struct AppendGuard {
    int Fd = -1;
    off_t Length = -1;
};
AppendGuard TheAppend;
CleanupProc CleanupBeforeAppend = nullptr;

void CutBackAppend()
{
    if (TheAppend.Fd >= 0 && ftruncate(TheAppend.Fd, TheAppend.Length) == 0) fdatasync(TheAppend.Fd);
    TheAppend.Fd = -1;
    if (CleanupBeforeAppend != nullptr) CleanupBeforeAppend();
}

}  // namespace

void AppendRecord()
{
    std::string name;
    struct stat st;
    int fd = OpenData(name, st);
    off_t length = st.st_size;
    off_t whole = length / RecordSize;
    TheAppend = {fd, length};
    CleanupBeforeAppend = SetErrorCleanup(CutBackAppend);
    WriteAt(fd, &CurrentRecord, RecordSize, whole * RecordSize, name, "write record " + std::to_string(whole + 1));
    FlushRecord(fd, name);
    SetErrorCleanup(CleanupBeforeAppend);
    TheAppend.Fd = -1;
    CloseChecked(fd, name, true);
}

void OpenPass()
{
    if (ThePass.Reader.Fd >= 0) ClosePass();
    std::string name;
    struct stat st;
    int fd = OpenData(name, st);
    ThePass.Device = st.st_dev;
    ThePass.Inode = st.st_ino;
    StartReader(ThePass.Reader, fd, name);
}

bool PassAtEnd() { return ThePass.Reader.Fd < 0 || ThePass.Reader.Next >= ThePass.Reader.Whole; }

void PassRead()
{
    if (!NextRecord(ThePass.Reader, CurrentRecord))
        RuntimeError(100, ThePass.Reader.Fd < 0 ? DataName() : ThePass.Reader.Name, "cannot read past the last record");
}

const DiscRecord* PassAhead(size_t& count) { return RecordsAhead(ThePass.Reader, count); }

void PassSkip(size_t n)
{
    if (n == 0) return;
    if (!SkipRecords(ThePass.Reader, n)) RuntimeError(100, ThePass.Reader.Name, "cannot read past the block in hand");
    CurrentRecord = ThePass.Reader.Block[ThePass.Reader.BlockNext - 1];
}

void ClosePass() { CloseReader(ThePass.Reader); }

std::string PackBegin()
{
    AbandonPack();
    ThePack.Count = 0;
    ThePack.DataName = DataName();
    ThePack.Target = ReplacementTarget(ThePack.DataName);
    struct stat data;
    if (stat(ThePack.Target.c_str(), &data) != 0) {
        int err = errno;
        RuntimeError(RuntimeErrorFor(err), ThePack.DataName, "cannot get the file length", err);
    }
    RefuseUnlessRegular(data, ThePack.DataName, "pack");
    ThePack.Began.Present = true;
    ThePack.Began.Was = data;
    ThePack.Records = data.st_size / RecordSize;
    if (ThePack.Records > MaxRecords)
        return "The collection holds " + std::to_string(ThePack.Records) + " records, more than Pack can number.";

    // The scratch file goes beside the real file, so that the rename stays on its file system.
    std::string dir = DirectoryOf(ThePack.Target);
    ThePack.BakName = MatchingEntry(dir, PackFileName);
    if (ThePack.BakName.empty()) ThePack.BakName = PackFileName;
    ThePack.BakPath = dir + "/" + ThePack.BakName;
    if (SameDosName(BaseName(ThePack.Target), PackFileName))
        return "The data file itself is named " + BaseName(ThePack.Target) + ", cannot pack.";
    std::string refusal = RemoveStaleScratch(data);
    if (!refusal.empty()) return refusal;
    // A scratch file removed that was a second name of the collection changed its link count,
    // and with it its status-change time: the pack expects the file as it is after that.
    struct stat after;
    if (stat(ThePack.Target.c_str(), &after) == 0 && after.st_dev == data.st_dev && after.st_ino == data.st_ino)
        ThePack.Began.Was = after;

    int fd = OpenChecked(ThePack.BakPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "create", 0600);
    StartBlocks(ThePack.Writer, fd, ThePack.BakName, PackBlockSize);
    CleanupBeforePack = SetErrorCleanup(AbandonPackOnError);
    refusal = CarryOwnership(fd, data);
    if (!refusal.empty()) AbandonPack();
    return refusal;
}

int32_t PackWrite(const DiscRecord& record)
{
    DiscRecord copy = record;
    copy.RecNo = static_cast<int16_t>(ThePack.Count + 1);
    PutBytes(ThePack.Writer, &copy, RecordSize);
    return ++ThePack.Count;
}

std::string PackFinish()
{
    FlushBlocks(ThePack.Writer);
    // Only a pass that read the whole collection the pack began on is put in its place; the
    // file is looked at once more when the packed one is in place.
    const struct stat& began = ThePack.Began.Was;
    bool whole = ThePass.Reader.Next == ThePass.Reader.Whole && ThePass.Reader.Whole == ThePack.Records &&
                 ThePass.Device == began.st_dev && ThePass.Inode == began.st_ino;
    if (!whole) {
        AbandonPack();
        RuntimeError(100, ThePack.DataName, "cannot pack: the file changed while it was read");
    }
    if (ThePack.Count == 0) {
        AbandonPack();
        return "Every record is marked deleted; nothing would be left.";
    }
    // From here the scratch file is the replacement's to put in place or remove: what stands
    // at its name after a failed swap may be another program's.
    int fd = ThePack.Writer.Fd;
    ThePack.Writer.Fd = -1;
    SetErrorCleanup(CleanupBeforePack);
    CommitReplacement(fd, ThePack.BakName, ThePack.BakPath, ThePack.Target, ThePack.DataName, &ThePack.Began);
    RecordCount = ThePack.Count;
    return "";
}
