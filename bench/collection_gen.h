// Realistic collections for benchmarks: artists and titles of varied length and case,
// repeated artists, padded note lines, some records marked deleted. Deterministic per seed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collection/disc_record.h"

namespace collection_gen {

// Builds vectors of DiscRecord from a seed and writes them out as raw bytes. One Random goes by
// reference through Word and Phrase, so a draw added, dropped or moved changes what every later
// draw yields. GenerateSharedPrefixCollection takes a finished collection and replaces its artists
// and titles with draws from a second generator.
struct Random {
    uint64_t State;
    uint32_t Next()
    {
        // Unsigned arithmetic wraps modulo 2^64. The low bits of such a sequence repeat after
        // short periods, so the shift by 33 returns only the top 31.
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(State >> 33);
    }
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

inline const char* const Syllables[] = {"ka",  "lo", "mi",  "ra",  "ton", "bel", "dra", "ven", "sol", "ur",
                                        "an",  "is", "mor", "ga",  "lin", "the", "ar",  "po",  "qui", "ze",
                                        "nor", "fa", "el",  "ost", "ba",  "re",  "ju",  "xa"};
inline const char* const Words[] = {"Blue",  "Night",  "River", "Stone",  "Echo",  "Summer", "Lights", "Dance",
                                    "Heart", "Road",   "Fire",  "Silver", "Dream", "Rain",   "Garden", "Electric",
                                    "Love",  "Shadow", "Moon",  "City",   "Wild",  "Gold",   "Last",   "Train",
                                    "Ocean", "Song",   "Live",  "Best",   "of",    "the",    "and",    "in"};

inline std::string Word(Random& random)
{
    std::string w;
    int parts = 1 + random.Below(3);
    for (int i = 0; i < parts; ++i)
        w += Syllables[random.Below(static_cast<int>(std::size(Syllables)))];
    switch (random.Below(6)) {
    case 0:
        for (char& c : w)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        break;
    case 1:
        break;
    default:
        // Subtracting 32 makes an ASCII capital, which holds because every syllable starts with a
        // small letter.
        w[0] = static_cast<char>(w[0] - 32);
        break;
    }
    return w;
}

inline std::string Phrase(Random& random, int maxLength, bool useWords)
{
    std::string text;
    int words = 1 + random.Below(useWords ? 6 : 3);
    for (int i = 0; i < words; ++i) {
        std::string w =
            useWords && random.Below(2) == 0 ? Words[random.Below(static_cast<int>(std::size(Words)))] : Word(random);
        size_t gap = text.empty() ? 0 : 1;
        // Stops at the first word that does not fit rather than cutting it. Six words of at most 9
        // letters and five gaps make 59, so the limits of 64 and 70 used below are not reached.
        if (static_cast<int>(text.size() + gap + w.size()) > maxLength) break;
        if (gap != 0) text.push_back(' ');
        text.append(w);
    }
    if (text.empty()) text.push_back('X');  // not = "X": GCC 12 warns falsely (-Wrestrict) at -O3
    return text;
}

// count records; RecNo is the position, or 0 for about one record in 25.
inline std::vector<DiscRecord> GenerateCollection(int count, uint64_t seed = 1)
{
    Random random{seed * 2654435761u + 12345};
    std::vector<std::string> artists;
    // The added 1 keeps Below's argument above zero for counts under 8. For 32767 records there
    // are 4096 artists: the first 20 get about 416 records each, the others about 6.
    int artistCount = count / 8 + 1;
    for (int i = 0; i < artistCount; ++i) {
        std::string a = Phrase(random, 64, false);
        if (random.Below(10) == 0) a = std::string("The ").append(a);  // not insert: see Phrase
        if (a.size() > 64) a.resize(64);
        artists.push_back(a);
    }
    std::vector<DiscRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        DiscRecord& r = records[static_cast<size_t>(i)];
        // WriteCollection stores whole structs, so note lines left unset must be zeros for a seed
        // to give the same file again.
        std::memset(&r, 0, sizeof r);
        // The position must fit 16 signed bits, so it holds for counts up to 32767.
        r.RecNo = static_cast<int16_t>(random.Below(25) == 0 ? 0 : i + 1);
        // A few artists hold many records, most hold a few.
        int pick = random.Below(4) == 0 ? random.Below(artistCount < 20 ? artistCount : 20) : random.Below(artistCount);
        SetText(r.Artist, artists[static_cast<size_t>(pick)]);
        SetText(r.Title, Phrase(random, 64, true));
        r.MediaType = static_cast<uint8_t>('A' + random.Below(10));
        int notes = random.Below(5);
        for (int k = 0; k < notes; ++k) {
            std::string line = Phrase(random, 70, true);
            // Blanks fill the line, so each note is handed on at 70 characters however short its
            // phrase.
            line.resize(70, ' ');
            SetText(r.Notes[k], line);
        }
    }
    return records;
}

// count records whose artists share long beginnings (a few orchestras and their choirs,
// named in full) and whose titles do too, so that ordering them must look far into the texts.
inline std::vector<DiscRecord> GenerateSharedPrefixCollection(int count, uint64_t seed = 1)
{
    static const char* const Artists[] = {
        "The Royal Philharmonic Orchestra and Chorus conducted by ", "The Royal Philharmonic Orchestra and Chorus of ",
        "The Royal Philharmonic Orchestra of ", "The Vienna State Opera Orchestra and Chorus conducted by "};
    static const char* const Titles[] = {"Complete Symphonies, Volume ", "Complete Symphonies and Overtures, Volume ",
                                         "Complete Recordings, Disc "};
    // Numbers, media types and notes stay as generated here.
    std::vector<DiscRecord> records = GenerateCollection(count, seed);
    Random random{seed * 40503u + 977};
    for (DiscRecord& r : records) {
        std::string artist = Artists[random.Below(4)] + Word(random);
        // The longest beginning has 57 characters, so a 9-letter word makes 66 and loses its last
        // two.
        if (artist.size() > 64) artist.resize(64);
        SetText(r.Artist, artist);
        std::string title = Titles[random.Below(3)] + std::to_string(1 + random.Below(40));
        if (random.Below(2) == 0) title.append(" ").append(Word(random));  // not " " + ...: GCC 12 -Wrestrict
        if (title.size() > 64) title.resize(64);
        SetText(r.Title, title);
    }
    return records;
}

inline bool WriteCollection(const std::string& path, const std::vector<DiscRecord>& records)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(records.data(), sizeof(DiscRecord), records.size(), file) == records.size();
    // Closing comes first so that it also happens after a short write; it can itself fail when
    // buffered bytes are flushed.
    return std::fclose(file) == 0 && ok;
}

}  // namespace collection_gen
