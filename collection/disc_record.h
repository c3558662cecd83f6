// The 417-byte record of the collection data file, shared by albry and rankit.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little, "the data file is little-endian");

// A counted string: one length byte, then Capacity character bytes (code page 437).
// The bytes after the text are not significant, but they are kept as they are.
template <int Capacity>
struct CountedText {
    uint8_t Length;
    char Chars[Capacity];
};

#pragma pack(push, 1)
struct DiscRecord {
    int16_t RecNo;  // 0 marks the record deleted
    CountedText<64> Title;
    CountedText<64> Artist;
    uint8_t MediaType;  // 'A'..'J'; anything else is unknown
    CountedText<70> Notes[4];
};
#pragma pack(pop)

inline constexpr int RecordSize = 417;
static_assert(sizeof(DiscRecord) == RecordSize);
static_assert(offsetof(DiscRecord, Title) == 2);
static_assert(offsetof(DiscRecord, Artist) == 67);
static_assert(offsetof(DiscRecord, MediaType) == 132);
static_assert(offsetof(DiscRecord, Notes) == 133);

// The text of a counted string; a length byte beyond the capacity reads as the capacity.
template <int Capacity>
std::string TextOf(const CountedText<Capacity>& field)
{
    int n = field.Length > Capacity ? Capacity : field.Length;
    return std::string(field.Chars, static_cast<size_t>(n));
}

// Stores text (cut to the capacity); the bytes after it keep what they held.
template <int Capacity>
void SetText(CountedText<Capacity>& field, const std::string& text)
{
    size_t n = text.size() > Capacity ? Capacity : text.size();
    text.copy(field.Chars, n);
    field.Length = static_cast<uint8_t>(n);
}
