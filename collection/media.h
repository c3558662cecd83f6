// The media type letters of a record and the names the record card gives them.
#pragma once
#include <cstdint>

inline constexpr int MediaKinds = 10;  // 'A' .. 'J'

// Whether letter is one of the meaningful media letters 'A'..'J'.
inline bool IsMediaLetter(uint8_t letter) { return letter >= 'A' && letter < 'A' + MediaKinds; }

// The medium's name for a media type letter, as the record card shows it, without padding;
// "Unknown" for any other byte.
const char* MediaName(uint8_t letter);
