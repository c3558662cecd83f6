/*
 * Draws the hints and asks for the fields that the add and edit forms have in common. The field
 * functions work on the shared CurrentRecord: they take the present value or pick, let the user
 * change it on the card, store the answer and paint the result. The data file is not touched here,
 * so the caller must load or clear CurrentRecord beforehand and save it afterwards. Hints and
 * legend go to rows 21 to 23, and short hints do not cover longer text already there.
 */
#include "albry/form_parts.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <string>

void ShowArtistHints()
{
    PaintCentered(21, LightCyan, Black, "The Singer or Group, whatever who did the songs.  Note that for sorting");
    PaintCentered(22, LightCyan, Black, "purposes you must enter names properly.  Ex: 1. Tomas Vesko -> Vesko, Tomas");
    PaintCentered(23, LightCyan, Black, "2. The Reeds - Reeds, The  3. Blue Marlo - Blue Marlo, etc. ");
}

void ShowTitleHint() { PaintCentered(22, LightCyan, Black, "The Title of the CD"); }

// The flag changes only the wording. The caption on row 14 matters to the add form, which starts
// from an empty card; ShowCard has already drawn it for the edit form.
void ShowNotesHints(bool addForm)
{
    if (addForm) {
        PaintCentered(21, LightCyan, Black, "You have 4 lines to add whatever you'd like about the CD,");
        PaintCentered(22, LightCyan, Black, "song titles, whatever, or else just hit ENTER 4 times");
    } else {
        PaintCentered(21, LightCyan, Black, "Add whatever you'd like about the CD");
        PaintCentered(22, LightCyan, Black, "or just hit ENTER.");
    }
    PaintCentered(14, Yellow, Blue, "Notes");
}

// Both forms call this without clearing the rows first; the blanks that pad the lines cover the
// old text.
void ShowTypeLegend()
{
    PaintText(3, 21, LightCyan, Black, "      A - Album        B - 45           C - Compact Disc D - Cassette  ");
    PaintText(3, 22, LightCyan, Black, "      E - 8-Track      F - Reel-to-Reel G - VHS Video    H - BETA Video");
    PaintText(3, 23, LightCyan, Black, "      I - Laser Disc   J - Other                                       ");
}

void AskArtistField()
{
    std::string text = TextOf(CurrentRecord.Artist);
    AskText(5, 9, 64, "Artist: ", 0, text);
    DrawStatusLine();
    SetText(CurrentRecord.Artist, text);
    // Padded to the full 64 characters so that a shorter name leaves nothing of the longer one or
    // of the input field behind it.
    PaintText(13, 9, White, Blue, FitLeft(TextOf(CurrentRecord.Artist), 64, ' '));
}

void AskTitleField()
{
    std::string text = TextOf(CurrentRecord.Title);
    AskText(5, 10, 64, "Title : ", 0, text);
    DrawStatusLine();
    SetText(CurrentRecord.Title, text);
    PaintText(13, 10, White, Blue, FitLeft(TextOf(CurrentRecord.Title), 64, ' '));
}

void AskNoteField(int line)
{
    auto& field = CurrentRecord.Notes[line - 1];
    uint8_t row = static_cast<uint8_t>(14 + line);
    std::string note = TextOf(field);
    AskText(6, row, 70, "", 0, note);
    DrawStatusLine();
    // Padding comes before SetText, so a note is stored with its trailing blanks, unlike artist
    // and title.
    note = FitLeft(note, 70, ' ');
    PaintText(5, row, Blue, Cyan, " " + note + " ");
    SetText(field, note);
}

void AskTypeField(bool addForm, uint8_t& pick)
{
    // Clears columns 5 to 31, where the old label and media name stand, before the bar is drawn
    // there.
    PaintText(5, 12, White, Blue, std::string(27, ' '));
    AskChoice(5, 12, addForm ? "Type : " : "Type  : ", "A B C D E F G H I J", pick);
    DrawStatusLine();
    if (pick < 1 || pick > 10) pick = 1;
    // 65 is the letter A, so pick 1 gives A and pick 3 gives 67, C for Compact Disc in the legend.
    // The check above keeps the result within A..J.
    CurrentRecord.MediaType = static_cast<uint8_t>(64 + pick);
    ShowMediaType(CurrentRecord.MediaType);
}
