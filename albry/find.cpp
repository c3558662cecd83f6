// Find: every record searched in file order for a text, without regard to the case of a..z
// and of the code page 437 letters that have both cases.
#include <string.h>

#include <array>
#include <cstdint>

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

// Find's capitals: a..z, and the code page 437 letters that have both cases (ç ü é ä å æ ö ñ
// to Ç Ü É Ä Å Æ Ö Ñ). No other byte changes.
constexpr std::array<uint8_t, 256> FoldTable = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    const uint8_t pairs[][2] = {{135, 128}, {129, 154}, {130, 144}, {132, 142},
                                {134, 143}, {145, 146}, {148, 153}, {164, 165}};
    for (const auto& pair : pairs)
        table[pair[0]] = pair[1];
    return table;
}();

std::string FoldText(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(FoldTable[static_cast<uint8_t>(c)]);
    return folded;
}

// Appends the text of the field folded; returns where it ends.
template <int Capacity>
size_t AppendFolded(char* to, size_t at, const CountedText<Capacity>& field)
{
    size_t length = field.Length > Capacity ? Capacity : field.Length;
    for (size_t k = 0; k < length; ++k) {
        to[at + k] = static_cast<char>(FoldTable[static_cast<uint8_t>(field.Chars[k])]);
    }
    return at + length;
}

// Whether the needle (already folded) occurs in the title, the artist or a note line,
// case aside. The six texts are folded into one buffer, a zero byte after each, and searched
// at once; a place found across the end of a text is no match, and the search goes on
// after it. (Which field holds the needle first does not matter to the answer.)
bool RecordMatches(const DiscRecord& r, const std::string& upperNeedle)
{
    char folded[2 * 65 + 4 * 71];
    size_t ends[6];
    size_t at = 0;
    ends[0] = at = AppendFolded(folded, at, r.Title);
    folded[at++] = 0;
    ends[1] = at = AppendFolded(folded, at, r.Artist);
    folded[at++] = 0;
    for (int k = 0; k < 4; ++k) {
        ends[2 + k] = at = AppendFolded(folded, at, r.Notes[k]);
        folded[at++] = 0;
    }
    size_t size = upperNeedle.size();
    for (size_t from = 0; from + size <= at;) {
        const char* hit = static_cast<const char*>(memmem(folded + from, at - from, upperNeedle.data(), size));
        if (hit == nullptr) return false;
        size_t place = static_cast<size_t>(hit - folded);
        size_t field = 0;
        while (ends[field] < place)
            ++field;  // the text the place starts in (or the zero after it)
        if (place + size <= ends[field]) return true;
        from = place + 1;
    }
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
            const std::string upper = FoldText(text);
            const std::string searching = "Searching CD records for " + upper;
            PaintText(3, 22, LightCyan, Black, searching);
            // The records come in large blocks of one sequential pass; a match is shown as
            // it was read.
            int32_t last = CountRecords() - 1;
            OpenPass();
            for (int32_t i = 0; i <= last; ++i) {
                PassRead();
                if (!RecordMatches(CurrentRecord, upper)) continue;
                ClearCommandArea();
                PaintCentered(21, LightCyan, Black, "Found " + upper + " in Record #" + NumText(i + 1));
                ShowRecordAsRead(i + 1);
                AskChoice(3, 22, "Continue searching? ", "Yes No", ContinuePick);
                if (ContinuePick == 2) i = last;
                DrawStatusLine();
                ClearCommandArea();
                PaintText(3, 22, LightCyan, Black, searching);
            }
            ClosePass();
            ClearCommandArea();
            PaintCentered(23, LightCyan, Black, "Search for " + upper + " complete, press any key.");
            NextKey();
        }
        ClearCommandArea();
        AskChoice(3, 21, "Search for something else? ", "Yes No", SearchAgainPick);
        DrawStatusLine();
    } while (SearchAgainPick != 2);
}
