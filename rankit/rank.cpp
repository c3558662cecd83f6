// Ranking: a radix sort on the first word, then each run of records that share their
// words so far ordered by the next word, until the runs are single records or the keys are
// used up. A word that a whole run shares costs one look per record, so long beginnings in
// common are cheap. A record's rank is the place in the sorted list where its run of equal
// keys starts, so that parts of the list can be ranked on their own, by any worker.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "rankit/ordering.h"
#include "rankit/workers.h"

namespace {

// How many items ahead a node's word is asked for: its column by node and its record are
// read in the order of the items, a cache miss away as a rule.
constexpr int32_t AskAhead = 32;

// Ranks a run of equal keys; in a shared ranking, also puts it in Phase.Ranked in file order.
void GiveRank(SortRun& run, RankItem* equal, int32_t size)
{
    PhaseMemory& phase = run.Phase;
    uint64_t* items = phase.Items;
    int32_t place = static_cast<int32_t>(equal - phase.RankItems);
    uint64_t rank = static_cast<uint64_t>(place) << 32;
    if (!run.Shared.PlaceRanked) {
        for (int32_t t = 0; t < size; ++t)
            items[equal[t].Node] = rank | static_cast<uint32_t>(equal[t].Node);
        return;
    }
    if (size > 1) std::sort(equal, equal + size, [](const RankItem& a, const RankItem& b) { return a.Node < b.Node; });
    int32_t* ranked = phase.Ranked + place;
    for (int32_t t = 0; t < size; ++t) {
        int32_t node = equal[t].Node;
        items[node] = rank | static_cast<uint32_t>(node);
        ranked[t] = node;
    }
}

// The place of the highest byte in which the words of items[0, size) differ, or -1 where
// they are all equal.
int DifferingByte(const RankItem* items, int32_t size)
{
    uint64_t differ = 0;
    for (int32_t t = 1; t < size; ++t)
        differ |= items[t].Word ^ items[0].Word;
    return differ == 0 ? -1 : (63 - std::countl_zero(differ)) & ~7;
}

// One radix pass over items[0, size) (a part of RankItems) on the byte at shift, through the
// same part of RankScratch. sizes gets the number of items of each byte value.
void SortByByte(const PhaseMemory& phase, RankItem* items, int32_t size, int shift, int32_t (&sizes)[256])
{
    // Counted in four tables by turns: runs of equal bytes are common, and a count added to
    // just before waits for that addition.
    int32_t counts[4][256] = {};
    int32_t t = 0;
    for (; t + 4 <= size; t += 4) {
        for (int c = 0; c < 4; ++c)
            ++counts[c][(items[t + c].Word >> shift) & 255];
    }
    for (; t < size; ++t)
        ++counts[0][(items[t].Word >> shift) & 255];
    int32_t place[256];
    int32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        sizes[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
        place[b] = sum;
        sum += sizes[b];
    }
    RankItem* to = phase.RankScratch + (items - phase.RankItems);
    for (t = 0; t < size; ++t)
        to[place[(items[t].Word >> shift) & 255]++] = items[t];
    std::memcpy(items, to, sizeof(RankItem) * static_cast<size_t>(size));
}

// Orders a few items by their words: each is put at its place among them, counted, with no
// branch that depends on the words (a comparison sort mispredicts about one in each
// insertion). Equal words keep their order.
constexpr int32_t FewItems = 32;

void SortFew(RankItem* items, int32_t size)
{
    uint64_t words[FewItems];
    RankItem sorted[FewItems];
    for (int32_t t = 0; t < size; ++t)
        words[t] = items[t].Word;
    for (int32_t t = 0; t < size; ++t) {
        int32_t place = 0;
        for (int32_t u = 0; u < t; ++u)
            place += words[u] <= words[t];
        for (int32_t u = t + 1; u < size; ++u)
            place += words[u] < words[t];
        sorted[place] = items[t];
    }
    std::copy(sorted, sorted + size, items);
}

// Orders items[0, size) by their words, the order of equal words being of no account: a
// radix sort from the highest byte in which the words differ, each part of equal bytes
// then ordered on its own by the bytes below. So a byte costs a pass only over words that
// agree above it, and only where they differ in it. A short part is sorted by comparison,
// a few items by counting.
void SortByWord(const PhaseMemory& phase, RankItem* items, int32_t size)
{
    if (size <= FewItems) {
        SortFew(items, size);
        return;
    }
    if (size < 64) {
        std::sort(items, items + size, [](const RankItem& a, const RankItem& b) { return a.Word < b.Word; });
        return;
    }
    int shift = DifferingByte(items, size);
    if (shift < 0) return;
    int32_t sizes[256];
    SortByByte(phase, items, size, shift, sizes);
    if (shift == 0) return;
    for (int32_t b = 0, at = 0; b < 256; at += sizes[b++]) {
        if (sizes[b] > 1) SortByWord(phase, items + at, sizes[b]);
    }
}

void RankRuns(SortRun& run, RankItem* items, int32_t size, int k);

// items[0, size) are in order of word k - 1 and those before it: each run of equal words
// is ranked in turn.
void RankEqualRuns(SortRun& run, RankItem* items, int32_t size, int k)
{
    // The items ahead that tie with a neighbour are asked early for what their ranking reads
    // next as a rule (their row of NextWords, their title's first word, the title in their
    // record): a run is a few items as a rule, and its nodes come in no order.
    const PhaseMemory& phase = run.Phase;
    auto tied = [items, size](int32_t t) {
        return (t > 0 && items[t].Word == items[t - 1].Word) || (t + 1 < size && items[t].Word == items[t + 1].Word);
    };
    int32_t asked = 0;
    for (int32_t lo = 0; lo < size;) {
        for (; asked < std::min(size, lo + AskAhead); ++asked) {
            if (!tied(asked)) continue;
            uint32_t node = static_cast<uint32_t>(items[asked].Node);
            __builtin_prefetch(&phase.NextWords[NextWordsTaken * node]);
            __builtin_prefetch(&phase.TitleWords[node]);
            const char* title = run.Records[node].Title.Chars;
            __builtin_prefetch(title + 16);
            __builtin_prefetch(title + 63);
        }
        int32_t hi = lo + 1;
        while (hi < size && items[hi].Word == items[lo].Word)
            ++hi;
        if (hi - lo == 1 || k == KeyWords)
            GiveRank(run, items + lo, hi - lo);
        else
            RankRuns(run, items + lo, hi - lo, k);
        lo = hi;
    }
}

// The longest text of a run, for the artist (k < 9) or the title.
int LongestText(const PhaseMemory& phase, const RankItem* items, int32_t size, int k)
{
    const uint8_t* lengths = k <= TextWords ? phase.ArtistLengths : phase.TitleLengths;
    int longest = 0;
    for (int32_t t = 0; t < size; ++t)
        longest = std::max<int>(longest, lengths[items[t].Node]);
    return longest;
}

// The next word worth looking at from k on: past the end of every text of the run its
// words are all 0, and the length decides.
int NextWord(const PhaseMemory& phase, const RankItem* items, int32_t size, int k)
{
    if (k == 2 && LongestText(phase, items, size, k) <= 16) return TextWords;
    if (k == TextWords + 2 && LongestText(phase, items, size, k) <= 8) return KeyWords - 1;
    return k;
}

// Puts get(node) in each item; the bytes get reads, from where(node) to span bytes on, are
// asked for some items early. True when the items all have the same.
template <typename Get, typename Where>
bool LoadEach(RankItem* items, int32_t size, Get get, Where where, int span)
{
    // Both ends, as the bytes read in a record may straddle two cache lines. (Written out
    // here: a function that only asks for memory may be taken for one that does nothing.)
    for (int32_t t = 0; t < std::min(size, AskAhead); ++t) {
        const char* at = reinterpret_cast<const char*>(where(items[t].Node));
        __builtin_prefetch(at);
        __builtin_prefetch(at + span);
    }
    uint64_t differ = 0;
    for (int32_t t = 0; t < size; ++t) {
        if (t + AskAhead < size) {
            const char* at = reinterpret_cast<const char*>(where(items[t + AskAhead].Node));
            __builtin_prefetch(at);
            __builtin_prefetch(at + span);
        }
        items[t].Word = get(items[t].Node);
        differ |= items[t].Word ^ items[0].Word;
    }
    return differ == 0;
}

// Where word w (from 1 on) of a text is read: from Slot in the node's row of NextWords, or
// (Slot -1) from the record, which then leaves the Gathered words after it in the row's
// first places. TakeKeys leaves the artist's words 1 to 3 and the title's word 1 in the
// row; the artist's word 4 brings its words 5 to 7, the title's word 2 its words 3 to 6.
// Those places hold words the node is done with: a node's words are read in order.
struct WordSource {
    int Slot, Gathered;
};
constexpr WordSource ArtistSource[TextWords] = {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {-1, 3}, {0, 0}, {1, 0}, {2, 0}};
constexpr WordSource TitleSource[TextWords] = {{-1, 0}, {3, 0}, {-1, 4}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {-1, 0}};
static_assert(NextArtistWords == 3 && NextWordsTaken == 4, "the places above are those of TakeKeys' row");

// Puts word k of each item in place (and, where a record brings words, those in the row);
// true when the items all have the same.
bool LoadWord(const SortRun& run, RankItem* items, int32_t size, int k)
{
    const PhaseMemory& phase = run.Phase;
    if (k == TextWords || k == KeyWords - 1) {
        // Small columns, in the cache.
        const uint8_t* lengths = k == TextWords ? phase.ArtistLengths : phase.TitleLengths;
        uint64_t differ = 0;
        for (int32_t t = 0; t < size; ++t) {
            items[t].Word = lengths[items[t].Node];
            differ |= items[t].Word ^ items[0].Word;
        }
        return differ == 0;
    }
    bool artist = k < TextWords;
    int w = artist ? k : k - TextWords - 1;
    WordSource source = (artist ? ArtistSource : TitleSource)[w];
    // (The artist's first word is the items' word from the start.)
    if ((!artist && w == 0) || source.Slot >= 0) {
        const uint64_t* column = w == 0 ? phase.TitleWords : phase.NextWords + source.Slot;
        size_t stride = w == 0 ? 1 : NextWordsTaken;
        auto word = [column, stride](int32_t node) { return &column[stride * static_cast<uint32_t>(node)]; };
        return LoadEach(
            items, size, [word](int32_t node) { return *word(node); }, word, 7);
    }
    // From the records, their lengths from a column: a record is looked at in one place.
    const DiscRecord* records = run.Records;
    const uint8_t* lengths = artist ? phase.ArtistLengths : phase.TitleLengths;
    uint64_t* next = phase.NextWords;
    int from = 8 * w, gathered = source.Gathered;
    auto chars = [records, artist](int32_t node) {
        return artist ? records[node].Artist.Chars : records[node].Title.Chars;
    };
    auto word = [chars, lengths, from, next, gathered](int32_t node) {
        const char* text = chars(node);
        int length = lengths[node];
        uint64_t* row = next + NextWordsTaken * static_cast<uint32_t>(node);
        // A text that ends before is not looked at.
        bool past = length <= from;
        for (int g = 0; g < gathered; ++g)
            row[g] = past ? 0 : KeyWordOf(text, length, from + 8 * (g + 1));
        return past ? 0 : KeyWordOf(text, length, from);
    };
    return LoadEach(
        items, size, word, [chars, from](int32_t node) { return chars(node) + from; }, 8 * gathered + 7);
}

// items[0, size) share their words before k.
void RankRuns(SortRun& run, RankItem* items, int32_t size, int k)
{
    const PhaseMemory& phase = run.Phase;
    for (; k < KeyWords; ++k) {
        k = NextWord(phase, items, size, k);
        if (LoadWord(run, items, size, k)) continue;
        SortByWord(phase, items, size);
        RankEqualRuns(run, items, size, k + 1);
        return;
    }
    GiveRank(run, items, size);  // equal keys
}

// Ranking shared among the workers: a large part is split by one radix pass and its pieces
// put on a list that every thread takes parts from; a small part is ranked at once.
constexpr int32_t SplitSize = 2048;
constexpr int32_t ShareSize = 256;
using RankPart = Sharing::RankPart;

// The places ranked, by block of the rewrite, so that the rewrite can start on the first
// blocks while the ranking goes on.
void Credit(Sharing& shared, int32_t first, int32_t size)
{
    while (size > 0) {
        int32_t block = first / RewriteBlockRecords;
        int32_t n = std::min(size, (block + 1) * RewriteBlockRecords - first);
        shared.RankedInBlock[block].fetch_add(n, std::memory_order_release);
        first += n;
        size -= n;
    }
}

// A change that a thread with nothing to take may be waiting for.
void Progressed(Sharing& shared)
{
    shared.Progress.fetch_add(1, std::memory_order_release);
    shared.Progress.notify_all();
}

void ListPart(Sharing& shared, const RankPart& part)
{
    shared.PartsLeft.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(shared.PartsLock);
        int count = shared.PartCount.load(std::memory_order_relaxed);
        shared.Parts[count] = part;
        shared.PartCount.store(count + 1, std::memory_order_relaxed);
    }
    Progressed(shared);
}

bool TakePart(Sharing& shared, RankPart& part)
{
    // A thread waiting for parts does not take the lock from one that lists them.
    if (shared.PartCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> hold(shared.PartsLock);
    int count = shared.PartCount.load(std::memory_order_relaxed);
    if (count == 0) return false;
    part = shared.Parts[count - 1];
    shared.PartCount.store(count - 1, std::memory_order_relaxed);
    return true;
}

// Ranks a part, or lists pieces of it for any thread to take; credits what it ranks.
void Rank(SortRun& run, RankPart part)
{
    const PhaseMemory& phase = run.Phase;
    Sharing& shared = run.Shared;
    RankItem* items = phase.RankItems + part.First;
    int32_t size = part.Size;
    int k = part.Word;
    if (size < SplitSize) {
        if (!part.Loaded) {
            RankRuns(run, items, size, k);
        } else {
            SortByWord(phase, items, size);
            RankEqualRuns(run, items, size, k + 1);
        }
        Credit(shared, part.First, size);
        return;
    }
    int shift = part.Loaded ? DifferingByte(items, size) : -1;
    while (shift < 0) {
        if (part.Loaded) ++k;
        if (k == KeyWords) {
            GiveRank(run, items, size);  // equal keys
            Credit(shared, part.First, size);
            return;
        }
        k = NextWord(phase, items, size, k);
        part.Loaded = true;
        if (!LoadWord(run, items, size, k)) shift = DifferingByte(items, size);
    }
    int32_t sizes[256], starts[256];
    SortByByte(phase, items, size, shift, sizes);
    for (int32_t b = 0, at = 0; b < 256; at += sizes[b++])
        starts[b] = at;
    // A piece that agrees in the whole word goes on to the next one.
    int word = shift == 0 ? k + 1 : k;
    auto listed = [&](int32_t b) { return sizes[b] >= ShareSize && word < KeyWords; };
    // The large pieces are listed the last first: the list is taken from its end, and the
    // rewrite waits for the first places.
    for (int32_t b = 255; b >= 0; --b) {
        if (listed(b)) ListPart(shared, {part.First + starts[b], sizes[b], word, shift != 0});
    }
    for (int32_t b = 0; b < 256; ++b) {
        if (sizes[b] == 0 || listed(b)) continue;
        RankPart piece{part.First + starts[b], sizes[b], word, shift != 0};
        if (piece.Size == 1 || piece.Word == KeyWords) {
            GiveRank(run, items + starts[b], piece.Size);
            Credit(shared, piece.First, piece.Size);
        } else {
            Rank(run, piece);
        }
    }
}

}  // namespace

void RankRecords(SortRun& run, int32_t count)
{
    if (WorkerCount(run) == 1 || count < SplitSize) {
        run.Shared.PlaceRanked = false;
        SortByWord(run.Phase, run.Phase.RankItems, count);
        RankEqualRuns(run, run.Phase.RankItems, count, 1);
        return;
    }
    ListRanking(run, count);
    ShareOnWorkers(run, RankToTheEnd);
}

void ListRanking(SortRun& run, int32_t count)
{
    Sharing& shared = run.Shared;
    shared.PlaceRanked = true;
    for (std::atomic<int32_t>& ranked : shared.RankedInBlock)
        ranked.store(0, std::memory_order_relaxed);
    shared.RankedCount = count;
    ListPart(shared, {0, count, 0, true});
}

bool HelpRanking(SortRun& run)
{
    Sharing& shared = run.Shared;
    RankPart part;
    if (!TakePart(shared, part)) return false;
    Rank(run, part);
    shared.PartsLeft.fetch_sub(1, std::memory_order_release);
    Progressed(shared);
    return true;
}

void RankToTheEnd(SortRun& run)
{
    Sharing& shared = run.Shared;
    for (;;) {
        // Looked at before the list: a change after it wakes the wait below.
        uint32_t seen = shared.Progress.load(std::memory_order_acquire);
        if (HelpRanking(run)) continue;
        if (shared.PartsLeft.load(std::memory_order_acquire) == 0) return;
        // Parts are being ranked elsewhere; they may list more.
        shared.Progress.wait(seen, std::memory_order_acquire);
    }
}

bool RankedUpTo(SortRun& run, int32_t end)
{
    const Sharing& shared = run.Shared;
    if (end <= 0) return true;
    for (int32_t block = 0; block <= (end - 1) / RewriteBlockRecords; ++block) {
        int32_t places = std::min(RewriteBlockRecords, shared.RankedCount - block * RewriteBlockRecords);
        if (shared.RankedInBlock[block].load(std::memory_order_acquire) < places) return false;
    }
    return true;
}
