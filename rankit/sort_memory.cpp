// The working memory of the ordering and the rewrite: one anonymous mapping, laid out for
// the number of records, with the three phases over the same pages.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

#include "rankit/ordering.h"

PhaseMemory Phase;

namespace {

void* Reserved = nullptr;
size_t ReservedBytes = 0;

// Room for count items of T from at, cache-line aligned; at moves past it.
template <typename T>
T* Take(char* base, size_t& at, size_t count)
{
    at = (at + 63) & ~size_t{63};
    T* place = base == nullptr ? nullptr : reinterpret_cast<T*>(base + at);
    at += count * sizeof(T);
    return place;
}

// Lays the phases out from base (or, with base null, only measures); returns the bytes.
// The gap passes go over pages the ranking has written: a page that was only read before
// is the shared zero page, and the first write to it would then cost every CPU of the
// process a flush of its address cache.
size_t Layout(char* base, int32_t records)
{
    size_t n = static_cast<size_t>(records);
    size_t at = 0, chains = 0;
    // The first word of each text is noted for every record: those two columns come first,
    // for the chains.
    Phase.Columns[0] = Take<uint64_t>(base, at, n);
    Phase.Columns[TextWords] = Take<uint64_t>(base, at, n);
    for (int k = 1; k < 2 * TextWords; ++k) {
        if (k != TextWords) Phase.Columns[k] = Take<uint64_t>(base, at, n);
    }
    Phase.RankItems = Take<RankItem>(base, at, n);
    Phase.RankScratch = Take<RankItem>(base, at, n);
    // The rewrite starts while the ranking goes on.
    Phase.Ranked = Take<int32_t>(base, at, n);
    Phase.Block = Take<DiscRecord>(base, at, std::min<size_t>(n, RewriteBlockRecords));
    Phase.ChainItems = Take<uint64_t>(base, chains, n);
    Phase.ChainScratch = Take<uint64_t>(base, chains, n);
    size_t order = 0;
    Phase.Order = Take<int32_t>(base, order, n);  // once the chains are done with
    return at;
}

}  // namespace

bool ReserveSortMemory(int32_t records)
{
    if (records <= Phase.Capacity) return true;
    if (Reserved != nullptr) munmap(Reserved, ReservedBytes);
    Reserved = nullptr;
    Phase = PhaseMemory{};
    size_t bytes = Layout(nullptr, records);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    Reserved = memory;
    ReservedBytes = bytes;
    Layout(static_cast<char*>(memory), records);
    Phase.Capacity = records;
    return true;
}
