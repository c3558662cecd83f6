// The main screen, the status line on row 25 and the record card.
#include "albry/main_screen.h"

#include <sys/stat.h>

#include <ctime>

#include "collection/collection.h"
#include "collection/media.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "toolkit/checks.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

namespace {

const char* const MakersNotice = " Albry for Linux - a music collection catalogue ";

constexpr uint8_t MediaWidth = 18;  // the longest name and a blank

std::tm LocalNow()
{
    // localtime_r fills the caller's own struct, not the static one that localtime shares between
    // calls.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// An existing data file of 0 bytes holds nothing to keep: it gets the sample record, as a
// missing one does.
bool DataFileEmpty()
{
    struct stat st {};
    // A failed stat counts as not empty, so OpenCollection does not go on to create a new
    // collection over a file it could not examine.
    if (stat(MatchFileName(DataFileName).c_str(), &st) != 0) return false;
    // Only a regular file qualifies; a device, for example, can report size 0 without being an
    // empty data file.
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

// Blanks all 25 rows first, so it must run before anything else is painted. The two titles go over
// the bars on rows 2 and 3, and row 25 is left to DrawStatusLine.
void DrawMainScreen()
{
    BlankArea(1, 1, 80, 25, White, Black);
    DrawFrame(1, 4, 80, 24, LightBlue, Black, 1);
    std::string bar = RepeatChar(80, static_cast<char>(254));
    PaintText(1, 1, LightBlue, Black, bar);
    PaintText(1, 2, Blue, Black, bar);
    PaintText(1, 3, Blue, Black, bar);
    PaintCentered(2, LightCyan, Black, " Albry ");
    PaintCentered(3, White, Black, MakersNotice);
}

// Counts the records of a data file that has content, and otherwise creates the collection. The
// message on row 5 is presented before the work goes on because it is blanked at the end without
// waiting for a key.
void OpenCollection()
{
    DrawStatusLine();
    if (FileFound(DataFileName) && !DataFileEmpty()) {
        RecordCount = CountRecords();
        PaintCentered(5, LightCyan, Black, "Found " + NumText(RecordCount) + " data record(s).");
        PresentScreen();  // seen while the program goes on, as on a screen written directly
    } else {
        PaintCentered(5, LightCyan, Black, "No data file found, creating a new one...");
        PresentScreen();
        CreateCollection();
    }
    BlankArea(2, 5, 79, 5, LightGrey, Black);
}

// Pads with a blank and then turns that blank into a zero: 7 becomes " 7" and then "07".
std::string TwoDigits(int n)
{
    std::string text = FitRight(NumText(n), 2, ' ');
    if (text[0] == ' ') text[0] = '0';
    return text;
}

// Hours 0 and 12 both read as 12, the first am and the second pm: 0:05 gives "12:05 am" and 13:05
// gives "01:05 pm". The text is eight characters long, which fits the status line from column 9.
std::string ClockTextFor(int hour, int minute)
{
    std::string mm = TwoDigits(minute);
    if (hour == 0) return "12:" + mm + " am";
    if (hour < 12) return TwoDigits(hour) + ":" + mm + " am";
    if (hour == 12) return "12:" + mm + " pm";
    return TwoDigits(hour - 12) + ":" + mm + " pm";
}

// Month, day, then the last two digits of the year: 7 March 2009 gives "03-07-09".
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
    // struct tm counts years from 1900 and months from 0, hence the two corrections.
    return DateTextFor(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

// The clock and the lock lights change only when this is called, which is why the commands call it
// after nearly every key or answer.
void DrawStatusLine()
{
    const char bar = static_cast<char>(179);
    BlankArea(1, 25, 80, 25, White, Red);
    PaintText(2, 25, Yellow, Red, "Time : ");
    PaintText(9, 25, White, Red, ClockText());
    PaintText(65, 25, Yellow, Red, "Date : ");
    PaintText(72, 25, White, Red, DateText());
    // Paints the whole group in the unlit colour, bars included; the next four lines repaint the
    // words in yellow where active. Their columns 30, 38, 44 and 50 follow from this string
    // starting at 28, so they must change together.
    PaintText(28, 25, Blue, Red, std::string(1, bar) + " Mouse " + bar + " Num " + bar + " Cap " + bar + " Scr " + bar);
    PaintText(30, 25, ProbeMouse() ? Yellow : Blue, Red, "Mouse");
    PaintText(38, 25, NumLockOn() ? Yellow : Blue, Red, "Num");
    PaintText(44, 25, CapsLockOn() ? Yellow : Blue, Red, "Cap");
    PaintText(50, 25, ScrollLockOn() ? Yellow : Blue, Red, "Scr");
}

void ShowMediaType(uint8_t letter)
{
    // Clears to column 42, while label and padded name end at column 30, so what the type bar left
    // on this row goes too.
    PaintText(5, 12, Yellow, Blue, std::string(38, ' '));
    PaintText(5, 12, Yellow, Blue, "Type  : ");
    PaintText(13, 12, White, Blue, FitLeft(MediaName(letter), MediaWidth, ' '));
}

void ClearCommandArea(uint8_t fg) { BlankArea(3, 21, 77, 23, fg, Black); }

namespace {

// The card for CurrentRecord as record n, or the deleted-record message.
void ShowCard(int32_t n)
{
    const DiscRecord& r = CurrentRecord;
    // RecNo 0 marks a deleted record, which is why the message uses n for the number. The function
    // returns before painting, so the card already on the screen stays there.
    if (r.RecNo == 0) {
        ClearCommandArea();
        PaintCentered(21, LightCyan, Black, "Record number " + NumText(n) + " is deleted.");
        PauseOrKey(2000);
        DrawStatusLine();
        ClearCommandArea();
        return;
    }
    BlankArea(3, 7, 78, 19, Black, Blue);
    DrawFrame(3, 7, 78, 19, LightBlue, Blue, 1);
    PaintCentered(7, LightCyan, Blue, " Record #" + NumText(r.RecNo) + " of " + NumText(RecordCount) + " ");
    PaintText(5, 9, Yellow, Blue, "Artist: ");
    PaintText(13, 9, White, Blue, FitLeft(TextOf(r.Artist), 64, ' '));
    PaintText(5, 10, Yellow, Blue, "Title : ");
    PaintText(13, 10, White, Blue, FitLeft(TextOf(r.Title), 64, ' '));
    ShowMediaType(r.MediaType);
    PaintCentered(14, Yellow, Blue, "Notes");
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + std::string.
    for (int i = 0; i < 4; ++i)
        PaintText(5, static_cast<uint8_t>(15 + i), Blue, Cyan,
                  std::string(" ").append(FitLeft(TextOf(r.Notes[i]), 70, ' ')).append(" "));
    DrawStatusLine();
}

}  // namespace

// Replaces CurrentRecord with record n from the file, so changes not yet written are lost.
void ShowRecord(int32_t n)
{
    DrawStatusLine();
    ReadRecordAt(n);
    ShowCard(n);
}

// Find uses this in the middle of its pass, with the match already in CurrentRecord, so no second
// read by position is needed.
void ShowRecordAsRead(int32_t n)
{
    DrawStatusLine();
    ShowCard(n);
}
