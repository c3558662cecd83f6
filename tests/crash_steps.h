// The writing operations of the crash and disk-full suites: a collection and the state it
// should reach, and albry driven by keys up to the answer that starts the write.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"

namespace albry_test {

enum class Op { Add, Edit, Delete, Pack, Sort };

// One operation on one collection: what the directory holds before and after it.
struct Scenario {
    std::vector<DiscRecord> Before;
    std::vector<DiscRecord> After;
    int Target = 0;        // the record edited or deleted
    std::string NewTitle;  // the edit's title
};

inline const char* const AddArtist = "Killed, Kim";
inline const char* const AddTitle = "Half Written";

inline DiscRecord AddedRecord(int16_t recNo)
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    r.RecNo = recNo;
    SetText(r.Artist, AddArtist);
    SetText(r.Title, AddTitle);
    r.MediaType = 'A';
    for (auto& note : r.Notes)
        SetText(note, std::string(70, ' '));
    return r;
}

inline Scenario MakeScenario(Op op, uint32_t seed, int size)
{
    Scenario s;
    if (op == Op::Delete && size < 2) size = 2;
    s.Before = RandomCollection(seed, size);
    s.After = s.Before;
    std::mt19937 rng(seed ^ 0x5eedu);
    switch (op) {
    case Op::Add:
        s.After.push_back(AddedRecord(static_cast<int16_t>(size + 1)));
        break;
    case Op::Edit: {
        std::vector<int> live;
        for (int i = 1; i <= size; ++i)
            if (s.Before[static_cast<size_t>(i - 1)].RecNo != 0) live.push_back(i);
        s.Target = live[rng() % live.size()];
        s.NewTitle = "Crash " + std::to_string(seed % 10000);
        SetText(s.After[static_cast<size_t>(s.Target - 1)].Title, s.NewTitle);
        break;
    }
    case Op::Delete: {
        std::vector<int> live;
        for (int i = 2; i <= size; ++i)
            if (s.Before[static_cast<size_t>(i - 1)].RecNo != 0) live.push_back(i);
        s.Target = live.empty() ? size : live[rng() % live.size()];
        s.After[static_cast<size_t>(s.Target - 1)].RecNo = 0;
        break;
    }
    case Op::Pack:
        s.After = Packed(s.Before);
        break;
    case Op::Sort:
        s.After = Sorted(s.Before);
        break;
    }
    return s;
}

// ---- albry driven up to the key that starts the write ----

inline bool MenuOn(Terminal* term, int k)
{
    static const int cols[] = {0, 16, 22, 28, 34, 40, 46, 52, 57, 62};
    return TextAt(term, 3, 22, "Edit which ? Group Title Note1 Note2 Note3 Note4 Type Save Quit") &&
           CellFg(term, cols[k], 22) == LightBlue;
}

inline void MenuPick(Terminal* term, int from, int to)
{
    ASSERT_TRUE(WaitUntil(term, [&] { return MenuOn(term, from); })) << ScreenText(term);
    std::string keys;
    for (int i = from; i != to; i = i % 9 + 1)
        keys += KeyRight;
    SendKeys(term, keys + KeyEnter);
}

// Waits for a Yes/No bar with Yes highlighted.
inline void WaitForYes(Terminal* term, int col, int row, const std::string& prompt)
{
    ASSERT_TRUE(WaitUntil(term, [&] {
        return TextAt(term, col, row, prompt + "Yes No") &&
               CellFg(term, col + static_cast<int>(prompt.size()), row) == LightBlue;
    })) << ScreenText(term);
}

// Brings albry to the question whose answer starts the write; returns the keys that
// answer it (sent by the caller, which then times the kill from there).
inline std::string DriveToConfirm(Terminal* term, Op op, const Scenario& s)
{
    const int count = static_cast<int>(s.Before.size());
    switch (op) {
    case Op::Add:
        PickCommand(term, 2);
        EXPECT_TRUE(WaitForText(term, "The Singer or Group", 21)) << ScreenText(term);
        SendKeys(term, std::string(AddArtist) + KeyEnter);
        EXPECT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
        SendKeys(term, std::string(AddTitle) + KeyEnter);
        EXPECT_TRUE(WaitForTextAt(term, 5, 12, "Type : A B C D E F G H I J")) << ScreenText(term);
        SendKeys(term, KeyEnter);
        EXPECT_TRUE(WaitForText(term, "You have 4 lines", 21)) << ScreenText(term);
        SendKeys(term, KeyEnter + KeyEnter + KeyEnter + KeyEnter);
        WaitForYes(term, 3, 22, "Save this record? ");
        // "x" cuts the "Adding ..." pause short, so that the append follows at once.
        return KeyEnter + "x";
    case Op::Edit:
        PickCommand(term, 3);
        EXPECT_TRUE(WaitForTextAt(term, 3, 21, "Edit which record? (1-" + std::to_string(count) + ") : "))
            << ScreenText(term);
        SendKeys(term, KeyAltD + std::to_string(s.Target) + KeyEnter);
        MenuPick(term, 1, 2);
        EXPECT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
        SendKeys(term, KeyAltD + s.NewTitle + KeyEnter);
        MenuPick(term, 2, 8);
        WaitForYes(term, 3, 22, "Save this record? ");
        return KeyEnter;
    case Op::Delete: {
        PickCommand(term, 4);
        EXPECT_TRUE(WaitForTextAt(term, 4, 21, "Delete which record? (2-" + std::to_string(count) + ") : "))
            << ScreenText(term);
        SendKeys(term, KeyAltD + std::to_string(s.Target) + KeyEnter);
        WaitForYes(term, 4, 23, "Are you sure you want to delete Record #" + std::to_string(s.Target) + " ? ");
        return KeyEnter;
    }
    case Op::Pack:
    case Op::Sort: {
        // The Enter that picks Pack or Sort starts it.
        EXPECT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
        const int pick = op == Op::Pack ? 7 : 5;
        std::string keys;
        for (int i = HighlightedCommand(term); i != pick; i = i % 11 + 1)
            keys += KeyRight;
        return keys + KeyEnter;
    }
    }
    return "";
}

// The text that shows the operation has written.
inline bool OperationDone(Terminal* term, Op op)
{
    switch (op) {
    case Op::Add:
        return RowText(term, 22).find(" added.") != std::string::npos;
    case Op::Edit:
        return RowText(term, 22).find(" now updated.") != std::string::npos;
    case Op::Delete:
        return RowText(term, 21).find(" is now deleted.") != std::string::npos;
    case Op::Pack:
        return RowText(term, 23).find("Albry data file now packed.") != std::string::npos;
    case Op::Sort:
        break;
    }
    return false;
}

}  // namespace albry_test
