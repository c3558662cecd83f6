// The working memory of the ordering and the rewrite: one anonymous mapping, laid out for
// the number of records, with the three phases over the same pages.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

#include "rankit/ordering.h"

namespace {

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
size_t Layout(PhaseMemory& phase, char* base, int32_t records)
{
    size_t n = static_cast<size_t>(records);
    size_t at = 0, chains = 0;
    // The first word of each text is noted for every record: those two columns come first,
    // for the chains.
    phase.Columns[0] = Take<uint64_t>(base, at, n);
    phase.Columns[TextWords] = Take<uint64_t>(base, at, n);
    for (int k = 1; k < 2 * TextWords; ++k) {
        if (k != TextWords) phase.Columns[k] = Take<uint64_t>(base, at, n);
    }
    phase.RankItems = Take<RankItem>(base, at, n);
    phase.RankScratch = Take<RankItem>(base, at, n);
    // The rewrite starts while the ranking goes on.
    phase.Ranked = Take<int32_t>(base, at, n);
    phase.Block = Take<DiscRecord>(base, at, std::min<size_t>(n, RewriteBlockRecords));
    // Kept from the keys to the rewrite.
    phase.ArtistLengths = Take<uint8_t>(base, at, n);
    phase.TitleLengths = Take<uint8_t>(base, at, n);
    phase.Items = Take<uint64_t>(base, at, n);
    phase.ReadBack = Take<DiscRecord>(base, at, std::min<size_t>(n, ReadBackRecords));
    phase.ChainItems = Take<uint64_t>(base, chains, n);
    phase.ChainScratch = Take<uint64_t>(base, chains, n);
    size_t order = 0;
    phase.Order = Take<int32_t>(base, order, n);  // once the chains are done with
    return at;
}

}  // namespace

bool ReserveSortMemory(SortRun& run, int32_t records)
{
    PhaseMemory& phase = run.Phase;
    if (records <= phase.Capacity) return true;
    if (phase.Reserved != nullptr) munmap(phase.Reserved, phase.ReservedBytes);
    phase = PhaseMemory{};
    size_t bytes = Layout(phase, nullptr, records);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    phase.Reserved = memory;
    phase.ReservedBytes = bytes;
    Layout(phase, static_cast<char*>(memory), records);
    phase.Capacity = records;
    return true;
}
