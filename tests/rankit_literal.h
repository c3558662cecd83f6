// The exchange passes carried out literally, the one model of rankit's ordering that the
// tests and the fuzzer compare it with: gap halving, a pass repeated while it exchanges,
// only a pair out of order exchanged.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collection/disc_record.h"

// The passes over items, exchanging a pair where greater(first, second); returns the
// exchanges.
template <typename T, typename Greater>
int64_t LiteralPasses(std::vector<T>& items, Greater greater)
{
    int64_t swaps = 0;
    int32_t n = static_cast<int32_t>(items.size());
    for (int32_t gap = n / 2; gap > 0;) {
        bool exchanged = false;
        for (int32_t j = 0; j + gap < n; ++j) {
            if (greater(items[static_cast<size_t>(j)], items[static_cast<size_t>(j + gap)])) {
                std::swap(items[static_cast<size_t>(j)], items[static_cast<size_t>(j + gap)]);
                exchanged = true;
                ++swaps;
            }
        }
        if (!exchanged) gap /= 2;
    }
    return swaps;
}

// The order of two records: artist, then title, as unsigned bytes up to their lengths (a
// length beyond the capacity read as the capacity).
inline int LiteralCompare(const DiscRecord& a, const DiscRecord& b)
{
    auto text = [](const auto& t) {
        return std::string(t.Chars, static_cast<size_t>(std::min<int>(t.Length, sizeof t.Chars)));
    };
    auto compare = [](const std::string& x, const std::string& y) {
        int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        return c != 0 ? c : static_cast<int>(x.size()) - static_cast<int>(y.size());
    };
    int c = compare(text(a.Artist), text(b.Artist));
    return c != 0 ? c : compare(text(a.Title), text(b.Title));
}

// The passes over the records themselves: order gets the record at each place; returns the
// exchanges.
inline int64_t LiteralRecordPasses(const std::vector<DiscRecord>& records, std::vector<int32_t>& order)
{
    order.clear();
    for (size_t i = 0; i < records.size(); ++i)
        order.push_back(static_cast<int32_t>(i));
    return LiteralPasses(order, [&](int32_t a, int32_t b) {
        return LiteralCompare(records[static_cast<size_t>(a)], records[static_cast<size_t>(b)]) > 0;
    });
}

inline DiscRecord Disc(const std::string& artist, const std::string& title)
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    SetText(r.Artist, artist);
    SetText(r.Title, title);
    return r;
}

// Texts of up to the full 64 bytes over a small alphabet, so that ties are common.
inline std::string Text(std::mt19937& random, const std::string& prefix, int most)
{
    std::string text = prefix;
    int length = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < length && text.size() < 64; ++i)
        text.push_back("aAb\x81"[random() % 4]);
    return text;
}
