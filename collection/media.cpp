// The names of the media types.
#include "collection/media.h"

// Indexes the table by distance from 'A' once the letter passes the range check: 'C' gives 2,
// Compact Disc.
const char* MediaName(uint8_t letter)
{
    static const char* const Names[MediaKinds] = {
        "LP/Album/Record",   "45 rpm Record", "Compact Disc",   "Cassette Tape", "8-Track Tape",
        "Reel-to-Reel Tape", "VHS Videotape", "Beta Videotape", "Laser Disc",    "Other"};
    return IsMediaLetter(letter) ? Names[letter - 'A'] : "Unknown";
}
