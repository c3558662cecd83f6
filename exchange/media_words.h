// Words that name a medium, in the formats of catalogues and spreadsheets, and the media
// type letters they stand for.
#pragma once
#include <cstdint>
#include <string_view>

// The media type letter for a format text such as "LP", "2xCD", "Vinyl, 7\", Single" or
// "Kassette": a single letter A..J (either case) as it is; else the first word of the
// list found in the table, except that a 7" or 45 after Vinyl makes it a single; anything
// else, or nothing, is J.
uint8_t MediaOfWords(std::string_view format);
