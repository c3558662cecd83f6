// Screens like the manager's, written straight into the text buffer: the main screen, a
// record card, a character typed into a field, a page of a listing. Shared by the
// presenter benchmark and the screen test program.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/screen_buffer.h"

namespace Scenes {

// Writes text from a column and row counted from 1, two bytes to a cell: the character, then its
// attribute. With 80 columns, column 16 of row 9 is at offset (8 * 80 + 15) * 2 = 1310. Text past
// the right edge runs on into the next row and stops at the end of the buffer; a negative n means
// the length up to the terminating zero.
inline void Put(int col, int row, uint8_t attr, const char* text, int n = -1)
{
    if (n < 0) n = static_cast<int>(std::strlen(text));
    int at = ((row - 1) * ScreenColumns + col - 1) * 2;
    for (int i = 0; i < n && at + 1 < ScreenBytes; ++i, at += 2) {
        TextBuffer[at] = static_cast<uint8_t>(text[i]);
        TextBuffer[at + 1] = attr;
    }
}

// Both corners are included, and a range whose end lies before its start writes nothing. There is
// no clipping, so the corners must lie on the screen.
inline void Fill(int x1, int y1, int x2, int y2, uint8_t attr, uint8_t ch = ' ')
{
    for (int row = y1; row <= y2; ++row)
        for (int col = x1; col <= x2; ++col) {
            int at = ((row - 1) * ScreenColumns + col - 1) * 2;
            TextBuffer[at] = ch;
            TextBuffer[at + 1] = attr;
        }
}

// Draws only the border, in code page 437 line characters; the inside keeps its contents, so fill
// it separately.
inline void Frame(int x1, int y1, int x2, int y2, uint8_t attr)
{
    Fill(x1 + 1, y1, x2 - 1, y1, attr, 0xC4);
    Fill(x1 + 1, y2, x2 - 1, y2, attr, 0xC4);
    Fill(x1, y1 + 1, x1, y2 - 1, attr, 0xB3);
    Fill(x2, y1 + 1, x2, y2 - 1, attr, 0xB3);
    Fill(x1, y1, x1, y1, attr, 0xDA);
    Fill(x2, y1, x2, y1, attr, 0xBF);
    Fill(x1, y2, x1, y2, attr, 0xC0);
    Fill(x2, y2, x2, y2, attr, 0xD9);
}

inline void Centered(int row, uint8_t attr, const char* text)
{
    // A text of 38 characters starts in column 22 and ends in 59, leaving 21 columns on either
    // side.
    Put(41 - static_cast<int>(std::strlen(text)) / 2, row, attr, text);
}

struct Record {
    const char* Artist;
    const char* Title;
    const char* Media;
    const char* Notes[4];
};

inline const Record Records[2] = {
    {"Miles Davis",
     "Kind of Blue",
     "L",
     {"Columbia CL 1355, mono", "Recorded March and April 1959", "Side 1: So What, Freddie",
      "Freeloader, Blue in Green"}},
    {"Joni Mitchell", "Blue", "C", {"Reprise, remastered 2007", "", "Gift from Anna", "Play loud"}},
};

// The index must be 0 or 1, as it is not checked against Records.
inline void Card(int which)
{
    const Record& r = Records[which];
    // Wipes the card area first, so a shorter text leaves nothing of the previous card behind.
    Fill(3, 7, 78, 19, 0x1F);
    Frame(3, 7, 78, 19, 0x1B);
    char number[40];
    std::snprintf(number, sizeof number, " Record %d of 1234 ", which + 7);
    // Written after the frame because it sits on the frame's top edge.
    Centered(7, 0x1E, number);
    Put(6, 9, 0x1B, "Artist :");
    Put(16, 9, 0x1F, r.Artist);
    Put(6, 11, 0x1B, "Title  :");
    Put(16, 11, 0x1F, r.Title);
    Put(6, 13, 0x1B, "Media  :");
    Put(16, 13, 0x1F, r.Media);
    for (int i = 0; i < 4; ++i) {
        Put(6, 15 + i, 0x1B, i == 0 ? "Notes  :" : "");
        Put(16, 15 + i, 0x1F, r.Notes[i]);
    }
}

// Paints from back to front: later calls overwrite cells of earlier ones, so their order decides
// what shows.
inline void MainScreen()
{
    Fill(1, 1, 80, 25, 0x07);
    Fill(1, 1, 80, 1, 0x1B, 0xFE);
    Fill(1, 2, 80, 2, 0x1E, ' ');
    Centered(2, 0x1E, "ALBRY  -  The Music Collection Manager");
    Fill(1, 3, 80, 3, 0x1B, 0xFE);
    Frame(1, 4, 80, 24, 0x09);
    Fill(2, 20, 79, 20, 0x09, 0xC4);
    Card(0);
    Put(3, 22, 0x0E, "Show Add Edit Delete Sort List Pack Help Find Print Quit");
    Fill(1, 25, 80, 25, 0x4E);
    Put(2, 25, 0x4E, "12:34:56   Sun Dec 20, 2026");
    Put(30, 25, 0x4E, "Mouse");
    Put(60, 25, 0x4E, "Caps  Num  Scroll");
}

// The length 1 is required, since a single char has no terminating zero.
inline void TypeChar(char ch) { Put(16, 9, 0x70, &ch, 1); }

inline void ListingPage(int page)
{
    Fill(2, 5, 79, 23, 0x07);
    Put(3, 5, 0x0F, " Rec  Artist                    Title                          M");
    for (int i = 0; i < 17; ++i) {
        char line[80];
        // Pages count from 0 and hold 17 records, so page 1 starts at record 18: Miles Davis,
        // "Blue", media L.
        int rec = page * 17 + i + 1;
        std::snprintf(line, sizeof line, "%4d  %-24.24s  %-30.30s %c", rec, Records[rec % 2].Artist,
                      Records[(rec / 2) % 2].Title, "LCT"[rec % 3]);
        Put(3, 6 + i, 0x07, line);
    }
    Centered(23, 0x0B, "PgDn next page, Esc ends");
}

}  // namespace Scenes
