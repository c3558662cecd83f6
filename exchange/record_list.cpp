// Packed records.
#include "exchange/record_list.h"

#include <fcntl.h>

#include <cstring>

namespace {

// Keeps records as a byte string without the unused room of their texts: number, media byte, then
// title, artist and notes, each text behind one length byte. AddRecord appends in that layout and
// NextAdded reads it back, so the two must agree on the order of fields. WriteAdded walks the
// string from offset 0 and expands each record to its full size in the output block.
template <int Capacity>
char* Pack(char* to, const CountedText<Capacity>& text)
{
    size_t n = text.Length > Capacity ? Capacity : text.Length;
    *to++ = static_cast<char>(n);
    std::memcpy(to, text.Chars, n);
    return to + n;
}

template <int Capacity>
void Unpack(const char*& from, CountedText<Capacity>& text)
{
    // No limit is applied here because Pack has already cut the length to Capacity.
    text.Length = static_cast<uint8_t>(*from++);
    std::memcpy(text.Chars, from, text.Length);
    from += text.Length;
}

template <int Capacity>
size_t Packed(const CountedText<Capacity>& text)
{
    return 1 + (text.Length > Capacity ? Capacity : text.Length);
}

}  // namespace

void AddRecord(RecordList& list, const DiscRecord& r)
{
    std::string& out = list.Packed;
    // The size is worked out first so that the string grows once per record; the pointer is taken
    // after resize, which may move the buffer.
    size_t at = out.size();
    size_t bytes = sizeof r.RecNo + 1 + Packed(r.Title) + Packed(r.Artist);
    for (const auto& note : r.Notes)
        bytes += Packed(note);
    out.resize(at + bytes);
    char* to = out.data() + at;
    std::memcpy(to, &r.RecNo, sizeof r.RecNo);
    to += sizeof r.RecNo;
    *to++ = static_cast<char>(r.MediaType);
    to = Pack(to, r.Title);
    to = Pack(to, r.Artist);
    for (const auto& note : r.Notes)
        to = Pack(to, note);
    ++list.Count;
}

bool NextAdded(const RecordList& list, size_t& offset, DiscRecord& r)
{
    if (offset >= list.Packed.size()) return false;
    // Zeroes the room past each text, which was not packed, so that the record comes back as it
    // was built.
    std::memset(&r, 0, sizeof r);
    const char* from = list.Packed.data() + offset;
    std::memcpy(&r.RecNo, from, sizeof r.RecNo);
    from += sizeof r.RecNo;
    r.MediaType = static_cast<uint8_t>(*from++);
    Unpack(from, r.Title);
    Unpack(from, r.Artist);
    for (auto& note : r.Notes)
        Unpack(from, note);
    offset = static_cast<size_t>(from - list.Packed.data());
    return true;
}

void WriteAdded(const RecordList& list, BlockWriter& out)
{
    constexpr long long Step = 1 << 20;
    long long started = 0;
    for (size_t at = 0; at < list.Packed.size();) {
        // Unpacked straight into the block; a record is bytes only (its alignment is 1).
        NextAdded(list, at, *reinterpret_cast<DiscRecord*>(NextBytes(out, RecordSize)));
        // Once at least 1048576 bytes have gone out since the last hint, that range is handed to
        // the kernel and the next one starts behind it.
        if (out.Written - started >= Step) {
            sync_file_range(out.Fd, started, out.Written - started, SYNC_FILE_RANGE_WRITE);  // a hint only
            started = out.Written;
        }
    }
}
