// Find: every record searched in file order for a text, without regard to the case of a..z.
#include <string.h>

#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

uint8_t ContinuePick = 0;
uint8_t SearchAgainPick = 0;

namespace {

// Whether the text of the field, with a..z made capitals, holds the needle (already in
// capitals). The field is folded into a buffer on the stack: this runs for every field of
// every record.
template <int Capacity>
bool FieldHolds(const CountedText<Capacity>& field, const std::string& upperNeedle)
{
    size_t length = field.Length > Capacity ? Capacity : field.Length;
    if (length < upperNeedle.size()) return false;
    char folded[Capacity];
    for (size_t k = 0; k < length; ++k) {
        char c = field.Chars[k];
        folded[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    return memmem(folded, length, upperNeedle.data(), upperNeedle.size()) != nullptr;
}

// Title, artist, then the notes; the first field that holds the text ends the tests.
bool RecordMatches(const DiscRecord& r, const std::string& upperNeedle)
{
    if (FieldHolds(r.Title, upperNeedle) || FieldHolds(r.Artist, upperNeedle)) return true;
    for (const auto& note : r.Notes)
        if (FieldHolds(note, upperNeedle)) return true;
    return false;
}

}  // namespace

void FindRecords()
{
    SetCommandStyle();
    do {
        std::string text;
        BlankArea(3, 21, 77, 23, 7, 0);
        AskText(3, 21, 36, "Search CD database for what? : ", 0, text);
        DrawStatusLine();
        if (!text.empty()) {
            const std::string upper = UpperText(text);
            const std::string searching = "Searching CD records for " + upper;
            PaintText(3, 22, 11, 0, searching);
            // The records come in large blocks of one sequential pass; a match is shown as
            // it was read.
            int32_t last = CountRecords() - 1;
            OpenPass();
            for (int32_t i = 0; i <= last; ++i) {
                PassRead();
                if (!RecordMatches(CurrentRecord, upper)) continue;
                BlankArea(3, 21, 77, 23, 7, 0);
                PaintCentered(21, 11, 0, "Found " + upper + " in Record #" + NumText(i + 1));
                ShowRecordAsRead(i + 1);
                AskChoice(3, 22, "Continue searching? ", "Yes No", ContinuePick);
                if (ContinuePick == 2) i = last;
                DrawStatusLine();
                BlankArea(3, 21, 77, 23, 7, 0);
                PaintText(3, 22, 11, 0, searching);
            }
            ClosePass();
            BlankArea(3, 21, 77, 23, 7, 0);
            PaintCentered(23, 11, 0, "Search for " + upper + " complete, press any key.");
            NextKey();
        }
        BlankArea(3, 21, 77, 23, 7, 0);
        AskChoice(3, 21, "Search for something else? ", "Yes No", SearchAgainPick);
        DrawStatusLine();
    } while (SearchAgainPick != 2);
}
