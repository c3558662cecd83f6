// Texts between the collection's code page 437 and the UTF-8 of CSV and JSON files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 form of code page 437 text (every byte as its PC character).
void AppendAsUtf8(std::string& out, std::string_view cp437);

// What turning imported text into code page 437 had to change.
struct TextChanges {
    long Transliterated = 0;  // characters the code page lacks, given a near form
    long Replaced = 0;        // characters with no near form, given '?'
    long Blanked = 0;         // control characters, given a blank
};

// Starts the transliteration of characters the code page lacks; false when it cannot start.
bool StartTransliteration();

// Appends UTF-8 text as code page 437: the code page's own characters (the PC glyphs of
// 1..31 and 127 included) by its table, others transliterated or '?', control characters
// as blanks. False (out unspecified) when the text is not valid UTF-8.
bool AppendAsCp437(std::string& out, std::string_view utf8, TextChanges& changes);

// The byte of a character of the code page, or -1.
int Cp437ByteOf(char32_t codePoint);
