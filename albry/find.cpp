// Find: every record searched in file order for a text, without regard to the case of a..z.
#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

uint8_t ContinuePick = 0;
uint8_t SearchAgainPick = 0;

namespace {

template <int Capacity>
bool FieldHolds(const CountedText<Capacity>& field, const std::string& upperNeedle)
{
    return UpperText(TextOf(field)).find(upperNeedle) != std::string::npos;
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
        ClearCommandArea();
        AskText(3, 21, 36, "Search CD database for what? : ", 0, text);
        DrawStatusLine();
        if (!text.empty()) {
            const std::string upper = UpperText(text);
            const std::string searching = "Searching CD records for " + upper;
            PaintText(3, 22, LightCyan, Black, searching);
            int32_t last = CountRecords() - 1;
            for (int32_t i = 0; i <= last; ++i) {
                ReadRecordAt(i + 1);
                if (!RecordMatches(CurrentRecord, upper)) continue;
                ClearCommandArea();
                PaintCentered(21, LightCyan, Black, "Found " + upper + " in Record #" + NumText(i + 1));
                ShowRecord(i + 1);
                AskChoice(3, 22, "Continue searching? ", "Yes No", ContinuePick);
                if (ContinuePick == 2) i = last;
                DrawStatusLine();
                ClearCommandArea();
                PaintText(3, 22, LightCyan, Black, searching);
            }
            ClearCommandArea();
            PaintCentered(23, LightCyan, Black, "Search for " + upper + " complete, press any key.");
            NextKey();
        }
        ClearCommandArea();
        AskChoice(3, 21, "Search for something else? ", "Yes No", SearchAgainPick);
        DrawStatusLine();
    } while (SearchAgainPick != 2);
}
