// Text helpers on counted strings: every text and every result holds at most 255 bytes.
#include "toolkit/text.h"

namespace {

constexpr size_t Capacity = 255;

size_t LengthOf(const std::string& text) { return text.size() < Capacity ? text.size() : Capacity; }

// The word scan: the position (1-based) at which the n-th word counted from position p
// begins, or 0. Only the space separates words.
size_t ScanWord(size_t p, size_t n, const std::string& text)
{
    size_t length = LengthOf(text);
    if (length == 0 || n == 0 || p > length) return 0;
    bool inGap = true;
    size_t count = 0;
    for (size_t i = p; i <= length; ++i) {
        if (text[i - 1] != ' ') {
            if (inGap) {
                inGap = false;
                if (++count == n) return i;
            }
        } else {
            inGap = true;
        }
    }
    return 0;
}

}  // namespace

std::string FitLeft(const std::string& text, uint8_t width, char fill)
{
    std::string result(width, fill);
    size_t n = LengthOf(text) < width ? LengthOf(text) : width;
    result.replace(0, n, text, 0, n);
    return result;
}

std::string FitCenter(const std::string& text, uint8_t width, char fill)
{
    std::string result(width, fill);
    size_t length = LengthOf(text);
    if (length <= width)
        result.replace((width - length) / 2, length, text, 0, length);
    else
        result.replace(0, width, text, (length - width) / 2, width);
    return result;
}

std::string FitRight(const std::string& text, uint8_t width, char fill)
{
    std::string result(width, fill);
    size_t length = LengthOf(text);
    if (length <= width)
        result.replace(width - length, length, text, 0, length);
    else
        result.replace(0, width, text, 0, width);
    return result;
}

std::string UpperText(const std::string& text)
{
    std::string result = text.substr(0, Capacity);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return result;
}

uint8_t WordStart(uint8_t n, const std::string& text) { return static_cast<uint8_t>(ScanWord(1, n, text)); }

uint8_t CountWords(const std::string& text)
{
    size_t length = LengthOf(text);
    bool inGap = true;
    uint8_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != ' ') {
            if (inGap) ++count;
            inGap = false;
        } else {
            inGap = true;
        }
    }
    return count;
}

std::string CopyWords(uint8_t first, uint8_t count, const std::string& text)
{
    if (LengthOf(text) == 0 || count == 0) return std::string();
    size_t p1 = ScanWord(1, first, text);
    if (p1 == 0) return std::string();
    size_t p2 = ScanWord(p1, static_cast<size_t>(count) + 1, text);
    size_t end;
    if (p2 != 0) {
        // The last non-space before the next word: the word at p1 guarantees one.
        end = p2 - 1;
        while (end > p1 && text[end - 1] == ' ')
            --end;
    } else {
        // To the end of the text: its trailing spaces stay.
        end = LengthOf(text);
    }
    return text.substr(p1 - 1, end - p1 + 1);
}

std::string NumText(int32_t n) { return std::to_string(n); }
