// The media word table.
#include "exchange/media_words.h"

#include <iterator>
#include <string>

#include "collection/media.h"

namespace {

struct MediaWord {
    std::string_view Word;  // folded: lower case, without blanks, hyphens, dots and underscores
    uint8_t Letter;
    bool Size = false;  // a size of a single, which makes Vinyl before it a single
};

// The card's own names are here too ("Reel-to-Reel Tape", "Laser Disc"), so that a list
// of albry's gives back its letters.
const MediaWord Words[] = {
    {"lp", 'A'},
    {"lps", 'A'},
    {"vinyl", 'A'},
    {"12\"", 'A'},
    {"12inch", 'A'},
    {"10\"", 'A'},
    {"album", 'A'},
    {"record", 'A'},
    {"schallplatte", 'A'},
    {"vinyle", 'A'},
    {"vinilo", 'A'},
    {"vinile", 'A'},
    {"lpalbumrecord", 'A'},
    {"7\"", 'B', true},
    {"7inch", 'B', true},
    {"45", 'B', true},
    {"45rpm", 'B', true},
    {"single", 'B'},
    {"singles", 'B'},
    {"45rpmrecord", 'B'},
    {"cd", 'C'},
    {"cds", 'C'},
    {"cdr", 'C'},
    {"compactdisc", 'C'},
    {"sacd", 'C'},
    {"hdcd", 'C'},
    {"cassette", 'D'},
    {"cassettes", 'D'},
    {"cass", 'D'},
    {"tape", 'D'},
    {"mc", 'D'},
    {"k7", 'D'},
    {"kassette", 'D'},
    {"musikkassette", 'D'},
    {"cassettetape", 'D'},
    {"casete", 'D'},
    {"cassetta", 'D'},
    {"8track", 'E'},
    {"8tracktape", 'E'},
    {"8trackcartridge", 'E'},
    {"reel", 'F'},
    {"reeltoreel", 'F'},
    {"reeltoreeltape", 'F'},
    {"tonband", 'F'},
    {"vhs", 'G'},
    {"vhsvideotape", 'G'},
    {"betamax", 'H'},
    {"beta", 'H'},
    {"betavideotape", 'H'},
    {"laserdisc", 'I'},
    {"ld", 'I'},
    {"other", 'J'},
    // Other carriers name the medium too, so that "File, MP3, Album" or "DVD, Album" is no album.
    {"file", 'J'},
    {"mp3", 'J'},
    {"flac", 'J'},
    {"digital", 'J'},
    {"dvd", 'J'},
    {"bluray", 'J'},
    {"minidisc", 'J'},
    {"dat", 'J'},
    {"shellac", 'A'},
};

std::string_view Trimmed(std::string_view s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : s.substr(a, b - a + 1);
}

// A count of copies before the format: "2x", "2 x", "2×".
std::string_view WithoutCount(std::string_view s)
{
    size_t x = 0;
    while (x < s.size() && s[x] >= '0' && s[x] <= '9')
        ++x;
    if (x == 0) return s;
    size_t at = x;
    while (at < s.size() && s[at] == ' ')
        ++at;
    if (at < s.size() && (s[at] == 'x' || s[at] == 'X')) return Trimmed(s.substr(at + 1));
    if (s.substr(at, 2) == "\xC3\x97") return Trimmed(s.substr(at + 2));  // ×
    return s;
}

// The table's entry for a word, folded: lower case, without blanks, hyphens, dots and
// underscores.
const MediaWord* Find(std::string_view word)
{
    char folded[24];
    size_t n = 0;
    for (char c : word) {
        if (c == ' ' || c == '\t' || c == '-' || c == '.' || c == '_') continue;
        if (n == sizeof folded) return nullptr;  // longer than any word of the table
        folded[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    std::string_view f(folded, n);
    for (const MediaWord& w : Words)
        if (f == w.Word) return &w;
    return nullptr;
}

// The word a part of the list names: the part whole, else its first word in the table.
const MediaWord* WordOfPart(std::string_view part)
{
    part = WithoutCount(Trimmed(part));
    if (part.empty()) return nullptr;
    if (const MediaWord* w = Find(part)) return w;
    size_t start = 0;
    while (start < part.size()) {
        size_t end = part.find(' ', start);
        if (end == std::string_view::npos) end = part.size();
        if (const MediaWord* w = Find(WithoutCount(part.substr(start, end - start)))) return w;
        start = end + 1;
    }
    return nullptr;
}

uint8_t LetterOfWords(std::string_view format)
{
    std::string_view whole = Trimmed(format);
    if (whole.size() == 1) {
        uint8_t c = static_cast<uint8_t>(whole[0] >= 'a' && whole[0] <= 'z' ? whole[0] - 32 : whole[0]);
        if (IsMediaLetter(c)) return c;
    }
    uint8_t found = 0;
    bool fromVinyl = false;
    size_t start = 0;
    while (start <= format.size()) {
        size_t end = format.find_first_of(",;/+&", start);
        if (end == std::string_view::npos) end = format.size();
        const MediaWord* w = WordOfPart(format.substr(start, end - start));
        start = end + 1;
        if (w == nullptr) continue;
        if (found == 0) {
            found = w->Letter;
            fromVinyl = w->Word == "vinyl";
        } else if (fromVinyl && w->Size) {
            return 'B';
        }
    }
    return found == 0 ? 'J' : found;
}

}  // namespace

uint8_t MediaOfWords(std::string_view format)
{
    // A column of formats holds few of them, again and again: the last ones found are kept.
    struct Known {
        std::string Format;
        uint8_t Letter = 0;
    };
    static Known known[16];
    static size_t nextKnown = 0;
    for (const Known& k : known)
        if (k.Letter != 0 && k.Format == format) return k.Letter;
    uint8_t letter = LetterOfWords(format);
    if (format.size() <= 64) {
        known[nextKnown] = {std::string(format), letter};
        nextKnown = (nextKnown + 1) % std::size(known);
    }
    return letter;
}
