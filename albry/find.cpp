// Find: every record searched in file order for a text, without regard to the case of a..z
// and of the code page 437 letters that have both cases.
#include <string.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The six texts of a record folded, each followed by a 0 byte, take at most this much.
constexpr size_t FoldedRecordSize = 2 * (64 + 1) + 4 * (70 + 1);

// a..z folded in each of the eight bytes of a word: a byte below 128 whose low seven bits lie
// in 'a'..'z' loses its 32 (no sum here carries into the next byte).
uint64_t FoldWord(uint64_t x)
{
    constexpr uint64_t Each = 0x0101010101010101;
    uint64_t low7 = x & (0x7F * Each);
    uint64_t fromA = low7 + (0x80 - 'a') * Each;      // top bit set from 'a' on
    uint64_t pastZ = low7 + (0x80 - 'z' - 1) * Each;  // and from the byte after 'z' on
    uint64_t letters = fromA & ~pastZ & ~x & (0x80 * Each);
    return x ^ (letters >> 2);
}

// Appends the field's text (never what lies past its length) folded, then a 0 byte. Eight
// bytes at a time while they hold only bytes below 128, else byte by byte through the table.
template <int Capacity>
char* AppendFolded(char* to, const CountedText<Capacity>& field)
{
    size_t length = field.Length > Capacity ? Capacity : field.Length;
    size_t k = 0;
    for (; k + 8 <= length; k += 8) {
        uint64_t word;
        std::memcpy(&word, field.Chars + k, 8);
        if ((word & 0x8080808080808080) != 0) break;
        word = FoldWord(word);
        std::memcpy(to + k, &word, 8);
    }
    for (; k < length; ++k)
        to[k] = static_cast<char>(FoldTable[static_cast<uint8_t>(field.Chars[k])]);
    to[length] = 0;
    return to + length + 1;
}

// The records of a block folded into one text, searched with one scan: record k's texts
// start at Starts[k], and Starts[count] is the end.
//
// A match never spans two texts or two records: every text ends with a 0 byte, and the
// search text never holds one (a text field takes only characters the code page has, never
// byte 0), so no place where it is found can cover a 0. A block holds whole records, so no
// match can span two blocks either.
struct FoldedBlock {
    std::vector<char> Text;
    std::vector<size_t> Starts;
};

void FoldBlock(const DiscRecord* records, size_t count, FoldedBlock& block)
{
    block.Text.resize(count * FoldedRecordSize);
    block.Starts.resize(count + 1);
    char* at = block.Text.data();
    for (size_t k = 0; k < count; ++k) {
        const DiscRecord& r = records[k];
        block.Starts[k] = static_cast<size_t>(at - block.Text.data());
        at = AppendFolded(at, r.Title);
        at = AppendFolded(at, r.Artist);
        for (const auto& note : r.Notes)
            at = AppendFolded(at, note);
    }
    block.Starts[count] = static_cast<size_t>(at - block.Text.data());
}

// The first record from `from` on whose texts hold the needle (folded); count when none does.
size_t NextMatch(const FoldedBlock& block, size_t from, size_t count, const std::string& needle)
{
    size_t start = block.Starts[from];
    size_t end = block.Starts[count];
    const char* text = block.Text.data();
    const void* hit = memmem(text + start, end - start, needle.data(), needle.size());
    if (hit == nullptr) return count;
    size_t place = static_cast<size_t>(static_cast<const char*>(hit) - text);
    // The last record starting at or before the place.
    auto next = std::upper_bound(block.Starts.begin() + static_cast<ptrdiff_t>(from),
                                 block.Starts.begin() + static_cast<ptrdiff_t>(count), place);
    return static_cast<size_t>(next - block.Starts.begin()) - 1;
}

}  // namespace

void FindRecords()
{
    SetCommandStyle();
    FoldedBlock block;
    do {
        std::string text;
        ClearCommandArea();
        AskText(3, 21, 36, "Search CD database for what? : ", 0, text);
        DrawStatusLine();
        if (!text.empty()) {
            const std::string upper = FoldText(text);
            const std::string searching = "Searching CD records for " + upper;
            PaintText(3, 22, LightCyan, Black, searching);
            // The records come in large blocks of one sequential pass, each searched at once;
            // a match is shown as it was read.
            int32_t last = CountRecords() - 1;
            OpenPass();
            bool stopped = false;
            for (int32_t i = 0; i <= last && !stopped;) {
                size_t count = 0;
                const DiscRecord* records = PassAhead(count);
                if (count == 0) PassRead();  // the file was cut short: the read error ends the program
                if (count > static_cast<size_t>(last + 1 - i)) count = static_cast<size_t>(last + 1 - i);
                FoldBlock(records, count, block);
                size_t from = 0;
                for (size_t k; !stopped && (k = NextMatch(block, from, count, upper)) < count; from = k + 1) {
                    PassSkip(k + 1 - from);
                    int32_t position = i + static_cast<int32_t>(k) + 1;
                    ClearCommandArea();
                    PaintCentered(21, LightCyan, Black, "Found " + upper + " in Record #" + NumText(position));
                    ShowRecordAsRead(position);
                    AskChoice(3, 22, "Continue searching? ", "Yes No", ContinuePick);
                    stopped = ContinuePick == 2;
                    DrawStatusLine();
                    ClearCommandArea();
                    PaintText(3, 22, LightCyan, Black, searching);
                }
                if (!stopped) PassSkip(count - from);
                i += static_cast<int32_t>(count);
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
