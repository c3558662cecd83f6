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
    // The chains go over the first pages, which the keys have written.
    phase.TitleWords = Take<uint64_t>(base, at, n);
    phase.RankItems = Take<RankItem>(base, at, n);
    phase.RankScratch = Take<RankItem>(base, at, n);
    phase.NextWords = Take<uint64_t>(base, at, NextWordsTaken * n);
    // The rewrite starts while the ranking goes on.
    phase.Ranked = Take<int32_t>(base, at, n);
    phase.Block = Take<DiscRecord>(base, at, std::min<size_t>(n, RewriteBlockRecords));
    // Past what the chains go over: the lengths for the ranking, the items for the passes.
    phase.ArtistLengths = Take<uint8_t>(base, at, n);
    phase.TitleLengths = Take<uint8_t>(base, at, n);
    phase.Items = Take<uint64_t>(base, at, n);
    phase.ReadBack = Take<DiscRecord>(base, at, std::min<size_t>(n, ReadBackRecords));
    phase.ChainItems = Take<uint64_t>(base, chains, n + ChainRoom);
    phase.ChainScratch = Take<uint64_t>(base, chains, n);
    size_t order = 0;
    phase.Order = Take<int32_t>(base, order, n);  // once the chains are done with
    return at;
}

// Large working memory comes in huge pages where the system has them: a fresh page costs a
// fault of about a microsecond here, and a huge page takes one fault for 512 pages (its
// zeroing costs what theirs would). The reservation is then rounded up to whole huge pages,
// which are taken whole when first touched: so only from a megabyte on, and in small pages
// where the rounded reservation does not fit (under a data limit, for instance).
constexpr size_t HugePage = size_t{2} << 20;

void* Reserve(size_t& bytes)
{
    if (bytes >= HugePage / 2) {
        size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
        void* memory = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            madvise(memory, rounded, MADV_HUGEPAGE);
            bytes = rounded;
            return memory;
        }
    }
    return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

}  // namespace

bool ReserveSortMemory(SortRun& run, int32_t records)
{
    PhaseMemory& phase = run.Phase;
    if (records <= phase.Capacity) return true;
    if (phase.Reserved != nullptr) munmap(phase.Reserved, phase.ReservedBytes);
    phase = PhaseMemory{};
    size_t bytes = Layout(phase, nullptr, records);
    void* memory = Reserve(bytes);
    if (memory == MAP_FAILED) return false;
    phase.Reserved = memory;
    phase.ReservedBytes = bytes;
    Layout(phase, static_cast<char*>(memory), records);
    phase.Capacity = records;
    return true;
}
