// Reading the collection for export and import.
#include "exchange/records.h"

#include <fcntl.h>

#include "collection/file_io.h"

// Gives export and import block access to the collection by record index, with Whole as the count
// of complete records.
RecordFile OpenRecords(const std::string& name, bool forWriting)
{
    RecordFile file;
    file.Name = name;
    file.Fd = OpenCollectionFile(name, forWriting ? O_RDWR : O_RDONLY, "open");
    file.Whole = FileLength(file.Fd, name) / RecordSize;
    return file;
}

void ReadRecords(const RecordFile& file, int64_t first, size_t count, DiscRecord* into)
{
    // An empty read returns before the file is touched. The message counts from 1, so index 0 is
    // reported as record 1.
    if (count == 0) return;
    ReadAt(file.Fd, into, count * RecordSize, static_cast<off_t>(first) * RecordSize, file.Name,
           "read record " + std::to_string(first + 1));
}

void CloseRecords(RecordFile& file)
{
    // Setting Fd to -1 makes a second call do nothing.
    if (file.Fd < 0) return;
    CloseChecked(file.Fd, file.Name, false);
    file.Fd = -1;
}

const char* MediaName(uint8_t letter)
{
    static const char* const Names[] = {
        "LP/Album/Record",   "45 rpm Record", "Compact Disc",   "Cassette Tape", "8-Track Tape",
        "Reel-to-Reel Tape", "VHS Videotape", "Beta Videotape", "Laser Disc",    "Other"};
    // Letters outside A..J, lower case included, give "Unknown".
    if (letter >= 'A' && letter <= 'J') return Names[letter - 'A'];
    return "Unknown";
}
