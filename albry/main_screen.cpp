// The main screen, the status line on row 25 and the record card.
#include "albry/main_screen.h"

#include <sys/stat.h>

#include <ctime>

#include "collection/collection.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "toolkit/checks.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

namespace {

const char* const MakersNotice = " Albry for Linux - a music collection catalogue ";

const char* const MediaNames[10] = {
    "LP/Album/Record   ", "45 rpm Record     ", "Compact Disc      ", "Cassette Tape     ",
    "8-Track Tape      ", "Reel-to-Reel Tape ", "VHS Videotape     ", "Beta Videotape    ",
    "Laser Disc        ", "Other             ",
};
const char* const UnknownMedia = "Unknown           ";

std::tm LocalNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// An existing data file of 0 bytes holds nothing to keep: it gets the sample record, as a
// missing one does.
bool DataFileEmpty()
{
    struct stat st{};
    if (stat(MatchFileName(DataFileName).c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

void DrawMainScreen()
{
    BlankArea(1, 1, 80, 25, 15, 0);
    DrawFrame(1, 4, 80, 24, 9, 0, 1);
    std::string bar = RepeatChar(80, static_cast<char>(254));
    PaintText(1, 1, 9, 0, bar);
    PaintText(1, 2, 1, 0, bar);
    PaintText(1, 3, 1, 0, bar);
    PaintCentered(2, 11, 0, " Albry ");
    PaintCentered(3, 15, 0, MakersNotice);
}

void OpenCollection()
{
    DrawStatusLine();
    if (FileFound(DataFileName) && !DataFileEmpty()) {
        RecordCount = CountRecords();
        PaintCentered(5, 11, 0, "Found " + NumText(RecordCount) + " data record(s).");
        PresentScreen();   // seen while the program goes on, as on a screen written directly
    } else {
        PaintCentered(5, 11, 0, "No data file found, creating a new one...");
        PresentScreen();
        CreateCollection();
    }
    BlankArea(2, 5, 79, 5, 7, 0);
}

std::string TwoDigits(int n)
{
    std::string text = FitRight(NumText(n), 2, ' ');
    if (text[0] == ' ') text[0] = '0';
    return text;
}

std::string ClockTextFor(int hour, int minute)
{
    std::string mm = TwoDigits(minute);
    if (hour == 0) return "12:" + mm + " am";
    if (hour < 12) return TwoDigits(hour) + ":" + mm + " am";
    if (hour == 12) return "12:" + mm + " pm";
    return TwoDigits(hour - 12) + ":" + mm + " pm";
}

std::string DateTextFor(int year, int month, int day)
{
    return TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year % 100);
}

std::string ClockText()
{
    std::tm now = LocalNow();
    return ClockTextFor(now.tm_hour, now.tm_min);
}

std::string DateText()
{
    std::tm now = LocalNow();
    return DateTextFor(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

void DrawStatusLine()
{
    const char bar = static_cast<char>(179);
    BlankArea(1, 25, 80, 25, 15, 4);
    PaintText(2, 25, 14, 4, "Time : ");
    PaintText(9, 25, 15, 4, ClockText());
    PaintText(65, 25, 14, 4, "Date : ");
    PaintText(72, 25, 15, 4, DateText());
    PaintText(28, 25, 1, 4,
              std::string(1, bar) + " Mouse " + bar + " Num " + bar + " Cap " + bar + " Scr " + bar);
    PaintText(30, 25, ProbeMouse() ? 14 : 1, 4, "Mouse");
    PaintText(38, 25, NumLockOn() ? 14 : 1, 4, "Num");
    PaintText(44, 25, CapsLockOn() ? 14 : 1, 4, "Cap");
    PaintText(50, 25, ScrollLockOn() ? 14 : 1, 4, "Scr");
}

void ShowMediaType(uint8_t letter)
{
    PaintText(5, 12, 14, 1, std::string(38, ' '));
    PaintText(5, 12, 14, 1, "Type  : ");
    bool known = letter >= 'A' && letter <= 'J';
    PaintText(13, 12, 15, 1, known ? MediaNames[letter - 'A'] : UnknownMedia);
}

void ShowRecord(int32_t n)
{
    DrawStatusLine();
    ReadRecordAt(n);
    const DiscRecord& r = CurrentRecord;
    if (r.RecNo == 0) {
        BlankArea(3, 21, 77, 23, 7, 0);
        PaintCentered(21, 11, 0, "Record number " + NumText(n) + " is deleted.");
        PauseOrKey(2000);
        DrawStatusLine();
        BlankArea(3, 21, 77, 23, 7, 0);
        return;
    }
    BlankArea(3, 7, 78, 19, 0, 1);
    DrawFrame(3, 7, 78, 19, 9, 1, 1);
    PaintCentered(7, 11, 1, " Record #" + NumText(r.RecNo) + " of " + NumText(RecordCount) + " ");
    PaintText(5, 9, 14, 1, "Artist: ");
    PaintText(13, 9, 15, 1, FitLeft(TextOf(r.Artist), 64, ' '));
    PaintText(5, 10, 14, 1, "Title : ");
    PaintText(13, 10, 15, 1, FitLeft(TextOf(r.Title), 64, ' '));
    ShowMediaType(r.MediaType);
    PaintCentered(14, 14, 1, "Notes");
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + std::string.
    for (int i = 0; i < 4; ++i)
        PaintText(5, static_cast<uint8_t>(15 + i), 1, 3,
                  std::string(" ").append(FitLeft(TextOf(r.Notes[i]), 70, ' ')).append(" "));
    DrawStatusLine();
}
