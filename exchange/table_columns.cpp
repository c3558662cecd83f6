// Finding the columns of a table by name, in English, German, French, Spanish, Italian
// and Dutch.
#include "exchange/table_columns.h"

#include <cstdint>
#include <iterator>

namespace {

// Folded names, most common first.
const char* const ArtistNames[] = {"artist",     "artists",   "artistname",  "band",        "bandname", "performer",
                                   "performers", "interpret", "interpreten", "interpreter", "kunstler", "kuenstler",
                                   "musiker",    "artiste",   "artistes",    "interprete",  "artista",  "artistas",
                                   "artisti",    "artiest",   "artiesten",   "uitvoerder",  "group",    "gruppe",
                                   "groupe",     "grupo",     "gruppo",      "groep"};
// Entries must be written as FoldedName returns them, in lower case without accents or blanks, or
// they can never match: "Título" is found as "titulo".
const char* const TitleNames[] = {"title",        "titles", "album",      "albumtitle", "albumname", "release",
                                  "releasetitle", "titel",  "albumtitel", "titre",      "titulo",    "titolo"};
// Folding turns ä into a, not ae, so both spellings are listed: "Tonträger" becomes "tontrager",
// while "Tontraeger" stays "tontraeger".
const char* const MediaNames[] = {"format",     "formats",     "media",   "medium",        "mediatype",
                                  "mediumtype", "type",        "carrier", "formato",       "support",
                                  "supporto",   "soporte",     "trager",  "traeger",       "tontrager",
                                  "tontraeger", "datentrager", "drager",  "geluidsdrager", "medio"};
// These names do not choose the note columns; they mark headers too general to serve as a label
// before a note's value.
const char* const NoteNames[] = {"notes",      "note",        "comment",     "comments",     "remarks",   "remark",
                                 "notizen",    "notiz",       "bemerkung",   "bemerkungen",  "kommentar", "anmerkungen",
                                 "remarque",   "remarques",   "commentaire", "commentaires", "notas",     "nota",
                                 "comentario", "comentarios", "commento",    "commenti",     "opmerking", "opmerkingen",
                                 "notities",   "notitie"};

template <size_t N>
bool IsOneOf(const std::string& folded, const char* const (&names)[N])
{
    for (const char* name : names)
        if (folded == name) return true;
    return false;
}

// The names as one comma-separated text, for the message that tells which headers were looked for.
template <size_t N>
std::string Listed(const char* const (&names)[N])
{
    std::string list;
    for (const char* name : names)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// The letters of U+00C0..U+00FF without their accents.
const char* const Latin1Letters[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e",  "e",  "e", "e", "i", "i", "i", "i", "d",  "n", "o",  "o", "o", "o",
    "o", "",  "o", "u", "u", "u", "u",  "y", "th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e",  "e", "e", "e",
    "i", "i", "i", "i", "d", "n", "o",  "o", "o",  "o",  "o", "",  "o", "u", "u", "u", "u",  "y", "th", "y"};

// The column a --map entry names: a header name (folded alike) or, without a header, a
// 1-based number; -1 where there is none.
int ColumnNamed(const std::string& entry, const std::vector<std::string>& names, size_t count, bool noHeader)
{
    // At most six digits are accepted, which keeps stoul within range. With five columns "3" gives
    // index 2, while "0" and "6" give -1.
    if (noHeader) {
        if (entry.empty() || entry.size() > 6 || entry.find_first_not_of("0123456789") != std::string::npos) return -1;
        size_t n = std::stoul(entry);
        return n >= 1 && n <= count ? static_cast<int>(n - 1) : -1;
    }
    std::string folded = FoldedName(entry);
    // The exact spelling is tried over all the names before the folded one, so that a table with
    // both "Title" and "TITLE" can have either one mapped.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == entry) return static_cast<int>(i);
    // An entry of signs alone, such as "#", folds to nothing and would otherwise match any other
    // header that does too.
    for (size_t i = 0; i < names.size(); ++i)
        if (!folded.empty() && FoldedName(names[i]) == folded) return static_cast<int>(i);
    return -1;
}

std::string Trimmed(const std::string& s)
{
    // A text of blanks alone has no first character to keep and gives "".
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string HeaderText(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i > 0 ? "," : "") + names[i];
    // Keeps a message readable when the table has very many columns; the cut is at 200 bytes.
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

}  // namespace

// Makes header names comparable: ASCII letters in lower case and digits stay, other ASCII
// characters are dropped, and accented Latin-1 letters lose their accents. "Album Title" becomes
// "albumtitle" and "Künstler" becomes "kunstler". The result can be empty.
std::string FoldedName(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x80) {
            if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z')) out += static_cast<char>(b);
            if (b >= 'A' && b <= 'Z') out += static_cast<char>(b + 32);
            continue;
        }
        // In UTF-8, C3 followed by a byte 80..BF is U+00C0..U+00FF. The test of the second byte
        // keeps the index within the 64 entries: ü is C3 BC, so entry 60, "u".
        if (b == 0xC3 && i + 1 < utf8.size() && (static_cast<uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) {
            out += Latin1Letters[static_cast<uint8_t>(utf8[i + 1]) - 0x80];
            ++i;
            continue;
        }
        if (b == 0xC2) {  // Latin-1 signs and punctuation
            ++i;
            continue;
        }
        out += static_cast<char>(b);  // other letters as they are
    }
    return out;
}

// Splits the text at commas, then at the first "=" of each entry, so a column name may itself hold
// "=" but no comma. "artist=Band,notes=Year+Country" sets Artist and two notes. Fields not named
// keep what map held, a field given twice takes the later column, and entries before a refused one
// remain set.
std::string ReadColumnMap(const std::string& text, ColumnMap& map)
{
    size_t start = 0;
    // With <= an empty text or a trailing comma still yields one empty entry, which is refused for
    // lack of "=".
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        size_t equals = entry.find('=');
        if (equals == std::string::npos) return "--map takes FIELD=COLUMN, not '" + entry + "'";
        std::string field = entry.substr(0, equals), column = Trimmed(entry.substr(equals + 1));
        if (column.empty()) return "--map: no column for " + field;
        // The field is compared as written, neither trimmed nor folded, so "Artist=..." or a blank
        // after the comma is refused.
        if (field == "artist") {
            map.Artist = column;
        } else if (field == "title") {
            map.Title = column;
        } else if (field == "media") {
            map.Media = column;
        } else if (field == "notes") {
            // A second notes entry replaces the first list, it does not add to it.
            map.Notes.clear();
            size_t from = 0;
            while (from <= column.size()) {
                size_t plus = column.find('+', from);
                if (plus == std::string::npos) plus = column.size();
                std::string one = Trimmed(column.substr(from, plus - from));
                if (one.empty()) return "--map: an empty column among the notes";
                map.Notes.push_back(one);
                from = plus + 1;
            }
            map.NotesGiven = true;
        } else {
            return "--map knows artist, title, media and notes, not '" + field + "'";
        }
    }
    return "";
}

// Settles the columns in a fixed order: the map's entries first, then guesses by header name for
// what is still open, then the notes from what is left. Artist and title are required, media is
// not. Returns "" or the message for the user.
std::string FindTableColumns(const std::vector<std::string>& names, size_t count, bool noHeader, const ColumnMap& map,
                             TableColumns& c)
{
    c = TableColumns();
    if (!noHeader)
        for (const std::string& name : names)
            c.Names.push_back(Trimmed(name));
    // Columns already spoken for, by the map or by a guess, so that neither a later guess nor the
    // default notes take them again.
    std::vector<bool> used(count, false);
    std::string unknown;
    auto take = [&](const std::string& entry, int& column) {
        if (entry.empty()) return;
        column = ColumnNamed(entry, c.Names, count, noHeader);
        // The first entry without a column is remembered and reported after all of them have been
        // tried.
        if (column < 0 && unknown.empty()) unknown = entry;
        if (column >= 0) used[static_cast<size_t>(column)] = true;
    };
    take(map.Artist, c.Artist);
    take(map.Title, c.Title);
    take(map.Media, c.Media);
    std::vector<int> mappedNotes;
    for (const std::string& entry : map.Notes) {
        int column = -1;
        take(entry, column);
        if (column >= 0) mappedNotes.push_back(column);
    }
    if (!unknown.empty()) {
        if (noHeader) return "--map: no column " + unknown + " in rows of " + std::to_string(count);
        return "--map: no column named '" + unknown + "' in the header (" + HeaderText(c.Names) + ")";
    }
    // The guess, for the fields the map leaves open.
    std::vector<std::string> folded;
    // Stays empty without a header, since Names does; otherwise it runs parallel to Names.
    for (const std::string& name : c.Names)
        folded.push_back(FoldedName(name));
    auto guess = [&](int& column, const auto& list) {
        // Goes through the columns from left to right, so the position in the table decides, not
        // the order of the name list: with "Type,Format" the medium is Type. A column set by the
        // map is kept, and without a header nothing is guessed.
        if (column >= 0 || noHeader) return;
        for (size_t i = 0; i < folded.size(); ++i)
            if (!used[i] && IsOneOf(folded[i], list)) {
                column = static_cast<int>(i);
                used[i] = true;
                return;
            }
    };
    guess(c.Artist, ArtistNames);
    guess(c.Title, TitleNames);
    guess(c.Media, MediaNames);
    if (c.Artist < 0 || c.Title < 0) {
        const char* missing = c.Artist < 0 && c.Title < 0 ? "the artist and the title"
                              : c.Artist < 0              ? "the artist"
                                                          : "the title";
        if (noHeader) return "without a header, --map must name the columns of " + std::string(missing);
        std::string looked = c.Artist < 0 ? "artist: " + Listed(ArtistNames) : "";
        if (c.Title < 0) looked += (looked.empty() ? "" : "; ") + std::string("title: ") + Listed(TitleNames);
        return "the header (" + HeaderText(c.Names) + ") has no column for " + missing +
               " (names looked for, ignoring case, accents, blanks and punctuation, " + looked +
               "); --map names the columns";
    }
    // The notes: the columns named, else every other column, in order.
    auto label = [&](int column) {
        // A label is empty for a table without a header and for names such as "Notes" or
        // "Comment", which say nothing about the value; "Year" stays "Year".
        size_t i = static_cast<size_t>(column);
        if (i >= c.Names.size() || IsOneOf(folded[i], NoteNames)) return std::string();
        return c.Names[i];
    };
    // Mapped notes keep the order of the map and may repeat a column used for another field.
    if (map.NotesGiven) {
        c.Notes = mappedNotes;
    } else {
        // For the header "Artist,Title,Year,Notes" this gives columns 2 and 3, with the labels
        // "Year" and "".
        for (size_t i = 0; i < count; ++i)
            if (!used[i] && static_cast<int>(i) != c.Artist && static_cast<int>(i) != c.Title &&
                static_cast<int>(i) != c.Media)
                c.Notes.push_back(static_cast<int>(i));
    }
    // Labels runs parallel to Notes: entry k of one belongs to entry k of the other.
    for (int column : c.Notes)
        c.Labels.push_back(label(column));
    return "";
}

// The chosen columns as pairs of field and text, to be shown to the user. Indexes are turned into
// numbers from 1, as --map takes them for a table without a header: index 2 named Year reads
// column 3 "Year".
std::vector<std::pair<std::string, std::string>> DescribeColumns(const TableColumns& c)
{
    auto one = [&](int column) {
        if (column < 0) return std::string("none");
        std::string text = "column " + std::to_string(column + 1);
        // Without a header there are no names, and the number stands alone.
        if (static_cast<size_t>(column) < c.Names.size()) text += " \"" + c.Names[static_cast<size_t>(column)] + "\"";
        return text;
    };
    std::string notes;
    for (size_t k = 0; k < c.Notes.size(); ++k)
        notes += (k > 0 ? ", " : "") + one(c.Notes[k]);
    return {{"artist", one(c.Artist)},
            {"title", one(c.Title)},
            {"media", c.Media < 0 ? std::string("none (every record J, Other)") : one(c.Media)},
            {"notes", notes.empty() ? std::string("none") : notes}};
}
