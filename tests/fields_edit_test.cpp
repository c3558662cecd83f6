// EditField, AskText, AskNumber and ShowPrompt on the in-memory screen, typed through the
// scripted input source as a terminal sends the keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen_buffer.h"
#include "platform/scripted_input.h"
#include "tests/memory_screen.h"
#include "toolkit/fields.h"
#include "toolkit/keys.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

using namespace TermKeys;
const char Dot = static_cast<char>(250);

// Keys typed one after the other, 50 ms apart, so that a lone Esc stays a lone Esc.
void Type(const std::vector<std::string>& keys)
{
    // Times go on from the scripted clock, so a second call in one test queues its keys after what
    // was played before; the first key comes 50 ms from now.
    int at = ScriptedClockMs();
    for (const std::string& key : keys)
        FeedInputBytesAt(at += 50, key);
}

// What the error row showed while the program waited for a key.
std::vector<std::string> Seen;
uint8_t WatchedRow;
// Meant for WaitHook, with WatchedRow set beforehand. A row is stored just when it differs from
// the one stored last, so Seen is the sequence of changes, and waiting for several keys on one
// message adds it once.
void Watch()
{
    std::string row = Cells(1, WatchedRow, 80);
    if (Seen.empty() || Seen.back() != row) Seen.push_back(row);
}
bool SeenText(const std::string& text)
{
    for (const std::string& row : Seen)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

class FieldTest : public ::testing::Test {
protected:
    // DetectVideo has to come before SetInputDefaults, whose colours depend on VideoSegment. The
    // table tests call this again for each case, to start with a blank screen, no keys left, a
    // bell count of 0 and the default InputStyle.
    void SetUp() override
    {
        ResetScriptedInput();
        SetScriptedMouse(true);
        DetectVideo();
        KeyboardSetup();
        ScreenSetup();
        SetInputDefaults();
        BlankTextBuffer();
        Seen.clear();
    }
    void TearDown() override { ResetKeyHooks(); }

    std::string Edit(const std::string& start, const std::vector<std::string>& keys, int width = 10,
                     FieldKind kind = FieldKind::Text)
    {
        // All keys are queued before the field opens, so the list has to end with one that leaves
        // the field. A key not consumed is reported as a failure; the returned text is the start
        // text again when the field was left with Esc.
        Type(keys);
        std::string text = start;
        EditField(10, 5, static_cast<uint8_t>(width), 0, 7, kind, text);
        EXPECT_EQ(ScriptedInputLeft(), 0u) << "keys left over";
        return text;
    }
};

TEST_F(FieldTest, DefaultsForColourAndMonochrome)
{
    EXPECT_EQ(InputStyle.BlankChar, 250);
    EXPECT_TRUE(InputStyle.EscapeEnds && InputStyle.ErrorBeep && InputStyle.AllowEmpty && InputStyle.ZeroAsBlank);
    EXPECT_FALSE(InputStyle.InsertMode || InputStyle.CursorAtStart || InputStyle.RightAlignNumbers ||
                 InputStyle.ClearOnFirstKey);
    EXPECT_EQ(InputStyle.PickFg, 0);
    EXPECT_EQ(InputStyle.PickBg, 7);
    EXPECT_EQ(InputStyle.ErrorFg, 12);
    EXPECT_EQ(InputStyle.FinishKeys.count(), 2u);
    EXPECT_TRUE(InputStyle.FinishKeys.test(Key::Enter) && InputStyle.FinishKeys.test(Key::LeftButton));
    InputStyle.LastKey = 99;
    VideoSegment = 0xB000;
    SetInputDefaults();
    EXPECT_EQ(InputStyle.PickFg, 15);
    EXPECT_EQ(InputStyle.PickBg, 0);
    EXPECT_EQ(InputStyle.ErrorFg, 15);
    EXPECT_EQ(InputStyle.FieldFg, 0);
    EXPECT_EQ(InputStyle.FieldBg, 7);
    EXPECT_EQ(InputStyle.LastKey, 99);  // not a default
    DetectVideo();
}

TEST_F(FieldTest, KeyTable)
{
    struct Case {
        const char* What;
        bool Insert;
        std::string Start;
        // Each string is what a terminal sends at one moment. The mouse reports are in SGR form:
        // button 35 is a move with no button held, 0 the left button, 2 the right one, then column
        // and row; M ends a press or a move, m a release.
        std::vector<std::string> Keys;
        // The field is 10 wide. In overtype the last position takes every further character: the
        // pasted sentence fills nine with "The quick" and ends with the g of "dog". In insert mode
        // a full field drops the rest, which leaves "The quick ".
        std::string Result;
        // The 8 beeps of the garbled row are one for each bad byte: C3 before the bracket, FF, 80,
        // two for C0 AF and three for ED A0 80. The bracket itself is good text and is stored.
        int Beeps;
    };
    const Case cases[] = {
        {"typing appends", false, "Hello", {"x", Enter}, "Hellox", 0},
        {"overtype replaces", false, "Hello", {Left, Left, "x", Enter}, "Helxo", 0},
        {"insert inserts", true, "Hello", {Left, Left, "x", Enter}, "Helxlo", 0},
        {"Home", false, "Hello", {Home, "x", Enter}, "xello", 0},
        {"End after Home", false, "Hello", {Home, End, "x", Enter}, "Hellox", 0},
        {"Right stops after the text",
         false,
         "Hello",
         {Home, Right, Right, Right, Right, Right, Right, Right, "x", Enter},
         "Hellox",
         0},
        {"Left stops at 1", false, "ab", {Left, Left, Left, Left, "x", Enter}, "xb", 0},
        {"Del under the cursor", false, "Hello", {Home, Del, Enter}, "ello", 0},
        {"Del after the text does nothing", false, "Hello", {Del, Enter}, "Hello", 0},
        {"Backspace", false, "Hello", {Back, Back, Enter}, "Hel", 0},
        {"Backspace at 1 does nothing", false, "Hello", {Home, Back, Enter}, "Hello", 0},
        {"Alt+D empties", false, "Hello", {AltD, "ab", Enter}, "ab", 0},
        {"Ins switches to insert", false, "Hello", {Home, Ins, "x", Enter}, "xHello", 0},
        {"Ins switches back to overtype", true, "Hello", {Home, Ins, "x", Enter}, "xello", 0},
        {"mouse up and down ignored",
         false,
         "ab",
         {"\x1b[<35;40;13M", "\x1b[<35;40;11M", "\x1b[<35;40;15M", Enter},
         "ab",
         0},
        // Typed letters are text, never key codes: C cedilla (128) is not mouse up, e
        // acute (130) not mouse left, a grave (133) not the left button.
        {"typed code page letters are stored",
         false,
         "ab",
         {"\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa0", Enter},
         "ab\x80\x81\x82\x85",
         0},
        {"typed e acute in overtype",
         false,
         "Hello",
         {Home, "\xc3\xa9", Enter},
         "\x82"
         "ello",
         0},
        {"typed n tilde and A ring in insert mode",
         true,
         "ab",
         {Home, "\xc3\xb1\xc3\x85", Enter},
         "\xa4\x8f"
         "ab",
         0},
        {"control characters beep", false, "ab", {"\x01", "\t", Enter}, "ab", 2},
        {"characters the code page lacks beep",
         false,
         "ab",
         {"\xc3\xb8", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5", Enter},
         "ab",
         3},
        {"garbled UTF-8 beeps, nothing of it stored",
         false,
         "ab",
         {"\xc3(", "\xff", "\x80", "\xc0\xaf", "\xed\xa0\x80", Enter},
         "ab(",
         8},
        {"a character cut off by the Esc delay beeps", false, "ab", {"\xe2\x82", Enter}, "ab", 1},
        {"F1 beeps", false, "ab", {"\x1bOP", Enter}, "ab", 1},
        {"Esc keeps the old text", false, "Hello", {AltD, "new", Esc}, "Hello", 0},
        {"full field, insert: dropped silently", true, "0123456789", {Home, "x", Enter}, "0123456789", 0},
        {"full field, overtype: last replaced", false, "0123456789", {"a", "b", Enter}, "012345678b", 0},
        {"text cut to the width", false, "0123456789AB", {Enter}, "0123456789", 0},
        {"paste of a long text keeps to the width",
         false,
         "",
         {"The quick brown fox jumps over the lazy dog", Enter},
         "The quickg",
         0},
        {"paste in insert mode", true, "", {"The quick brown fox", Enter}, "The quick ", 0},
        {"left button stores", false, "ab", {"c", "\x1b[<0;40;13M\x1b[<0;40;13m"}, "abc", 0},
        {"right button beeps", false, "ab", {"\x1b[<2;40;13M\x1b[<2;40;13m", Enter}, "ab", 1},
    };
    for (const Case& c : cases) {
        SetUp();
        // Has to follow SetUp, since SetInputDefaults turns insert mode off.
        InputStyle.InsertMode = c.Insert;
        EXPECT_EQ(Edit(c.Start, c.Keys), c.Result) << c.What;
        EXPECT_EQ(ScriptedBellCount(), c.Beeps) << c.What;
    }
}

TEST_F(FieldTest, NumberFieldTakesDigitsAndALeadingSign)
{
    EXPECT_EQ(Edit("", {"-", "1", "2", Enter}, 6, FieldKind::WholeNumber), "-12");
    EXPECT_EQ(ScriptedBellCount(), 0);
    EXPECT_EQ(Edit("", {"+", "7", Enter}, 6, FieldKind::WholeNumber), "+7");
    // Three keys are refused with a beep: the sign that is not in front, the letter and the blank.
    EXPECT_EQ(Edit("", {"1", "-", "a", " ", "2", Enter}, 6, FieldKind::WholeNumber), "12");
    EXPECT_EQ(ScriptedBellCount(), 3);
    EXPECT_EQ(Edit("12", {Home, "-", Enter}, 6, FieldKind::WholeNumber), "-2");
    // A typed letter beyond ASCII is no key there: not stored, no beep, not mouse left.
    int bells = ScriptedBellCount();
    // The third letter, o with a stroke, is one the code page lacks; a text field beeps for it, a
    // number field does not.
    EXPECT_EQ(Edit("12", {"\xc3\xa9", "\xc3\xa0", "\xc3\xb8", "3", Enter}, 6, FieldKind::WholeNumber), "123");
    EXPECT_EQ(ScriptedBellCount(), bells);
}

TEST_F(FieldTest, EightBitTextFromASingleByteLocale)
{
    // ISO-8859-1: e acute is the byte E9, o umlaut F6; the no-break space A0; the
    // multiplication sign D7 is not in the code page; 9B is a C1 control, not text.
    TextEncoding latin1;
    latin1.Utf8 = false;
    // High is indexed by the byte less 80 hex, so byte E9 goes to entry 69 hex. In ISO-8859-1 a
    // byte's value is its code point, so no table is needed.
    for (int b = 0xA0; b < 0x100; ++b)
        latin1.High[b - 0x80] = static_cast<char32_t>(b);
    for (int b = 0x80; b < 0xA0; ++b)
        latin1.High[b - 0x80] = static_cast<char32_t>(b);
    SetScriptedTextEncoding(latin1);
    // Played through: F6 becomes 94, E9 becomes 82, D7 gives the one beep, 9B is passed over
    // without one, and A0 becomes FF, the code page's no-break space.
    EXPECT_EQ(Edit("", {"Bj\xf6rk", "\xe9", "\xd7", "\x9b", "\xa0", Enter}), "Bj\x94rk\x82\xff");
    EXPECT_EQ(ScriptedBellCount(), 1);
}

TEST_F(FieldTest, EscWithoutEscapeEndsBeepsAndGoesOn)
{
    InputStyle.EscapeEnds = false;
    EXPECT_EQ(Edit("ab", {Esc, "c", Enter}), "abc");
    EXPECT_EQ(ScriptedBellCount(), 1);
    InputStyle.ErrorBeep = false;
    EXPECT_EQ(Edit("ab", {Esc, Enter}), "ab");
    EXPECT_EQ(ScriptedBellCount(), 1);
    // Esc among the finishing keys ends without storing, whatever EscapeEnds says.
    InputStyle.FinishKeys.set(Key::Esc);
    EXPECT_EQ(Edit("ab", {"c", Esc}), "ab");
    EXPECT_EQ(InputStyle.LastKey, Key::Esc);
}

TEST_F(FieldTest, FinishKeysComeFirst)
{
    // A key is looked up among the finishing keys before it is taken as text, so q ends the field
    // and is not stored.
    InputStyle.FinishKeys.set('q');
    InputStyle.FinishKeys.set(Key::Up);  // Up
    EXPECT_EQ(Edit("ab", {"c", "q"}), "abc");
    EXPECT_EQ(InputStyle.LastKey, 'q');
    EXPECT_EQ(Edit("ab", {"d", "\x1b[A"}), "abd");
    EXPECT_EQ(InputStyle.LastKey, Key::Up);
    // Enter still stores when taken out of the finishing keys.
    InputStyle.FinishKeys.reset(Key::Enter);
    EXPECT_EQ(Edit("ab", {"e", Enter}), "abe");
    EXPECT_EQ(InputStyle.LastKey, Key::Enter);
}

TEST_F(FieldTest, ClearOnFirstKey)
{
    InputStyle.ClearOnFirstKey = true;
    EXPECT_EQ(Edit("Hello", {"x", Enter}), "x");
    // Left and Right bring the cursor back behind the text, but the first key is spent, so x is
    // appended instead of clearing Hello.
    EXPECT_EQ(Edit("Hello", {Left, Right, "x", Enter}), "Hellox");
    // A refused first key also uses up the first-key chance.
    EXPECT_EQ(Edit("Hello", {"\x01", "x", Enter}), "Hellox");
}

TEST_F(FieldTest, CursorAtStart)
{
    InputStyle.CursorAtStart = true;
    EXPECT_EQ(Edit("Hello", {"J", Enter}), "Jello");
}

TEST_F(FieldTest, DrawingAndTheCursor)
{
    CursorTo(2, 3);
    CursorOff();
    // Static, so that the hook can reach them without a capture. Each wait overwrites the values,
    // so after EditField they show the cursor as it was when Enter was awaited.
    static uint8_t shapeStart, shapeEnd, cursorCol;
    WaitHook = [] {
        uint8_t row;
        ReadCursor(cursorCol, row, shapeStart, shapeEnd);
    };
    Type({"ab", Enter});
    std::string text = "xy";
    EditField(10, 5, 5, 0, 7, FieldKind::Text, text);
    EXPECT_EQ(cursorCol, 14);  // after "xyab"
    EXPECT_EQ(shapeStart, 6);  // overtype: the line cursor
    EXPECT_EQ(Cells(10, 5, 6), "xyab" + std::string(1, Dot) + " ");
    EXPECT_EQ(Attr(10, 5), ColorByte(0, 7));
    EXPECT_EQ(Attr(15, 5), 0x07);
    uint8_t col, row, start, end;
    ReadCursor(col, row, start, end);
    // EditField has to put back both the place and the shape it found: column 2, row 3, and the 14
    // to 0 that CursorOff set.
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(start, 14);
    EXPECT_EQ(end, 0);
    // Insert mode shows the block cursor.
    InputStyle.InsertMode = true;
    Type({Enter});
    EditField(10, 5, 5, 0, 7, FieldKind::Text, text);
    EXPECT_EQ(shapeStart, 4);
}

TEST_F(FieldTest, EscShowsTheOldTextAgain)
{
    Type({AltD, "zz", Esc});
    std::string text = "old";
    EditField(10, 5, 6, 1, 3, FieldKind::Text, text);
    EXPECT_EQ(Cells(10, 5, 6), "old" + std::string(3, Dot));
    EXPECT_EQ(Attr(10, 5), ColorByte(1, 3));
}

TEST_F(FieldTest, FieldIsKeptOnTheScreen)
{
    // A field that would run past column 80 is cut there; a column outside 1..80 becomes 1.
    Type({"abcdefgh", Enter});
    std::string text;
    // Columns 76 to 80 leave room for 5 of the 10 characters: abcd stays, and e, f, g and h
    // replace one another in column 80.
    EditField(76, 5, 10, 0, 7, FieldKind::Text, text);
    EXPECT_EQ(text, "abcdh");  // the last position takes every further character
    Type({"q", Enter});
    text.clear();
    EditField(0, 30, 3, 0, 7, FieldKind::Text, text);
    EXPECT_EQ(Cells(1, 1, 3), std::string("q").append(2, Dot));
}

TEST_F(FieldTest, RightAlignedNumber)
{
    InputStyle.RightAlignNumbers = true;
    Type({"42", Enter});
    std::string text;
    EditField(10, 5, 6, 0, 7, FieldKind::WholeNumber, text);
    EXPECT_EQ(Cells(10, 5, 6), std::string(4, Dot) + "42");
    // Text fields are never right-aligned.
    Type({"42", Enter});
    text.clear();
    EditField(10, 6, 6, 0, 7, FieldKind::Text, text);
    EXPECT_EQ(Cells(10, 6, 6), "42" + std::string(4, Dot));
}

TEST_F(FieldTest, ShowPromptPlacement)
{
    struct Case {
        // X and Y go into ShowPrompt as the prompt's place and come back as the field's. Without a
        // frame, "Artist: " at column 3 takes 8 columns, so the field starts at 11. At 75, prompt
        // and field of 4 + 10 columns do not fit, so they move left to 66 and 70.
        int X, Y, Frame;
        // With a frame, ^ in front puts the prompt into the top edge, row 9 for a field in row 10,
        // and _ into the bottom edge, row 11, ending level with the field: Note in 12 to 15, the
        // field in 6 to 15. The mark itself is not shown.
        std::string Prompt;
        int Width;
        // The last case asks for row 1 and gets row 2, which leaves row 1 for the top edge of the
        // frame.
        int FieldCol, FieldRow;
        int PromptCol, PromptRow;  // where the prompt's text appears
        std::string Shown;
    };
    const Case cases[] = {
        {3, 21, 0, "Artist: ", 64, 11, 21, 3, 21, "Artist: "},
        {75, 4, 0, "Go: ", 10, 70, 4, 66, 4, "Go: "},
        {0, 30, 0, "N: ", 5, 5, 2, 2, 2, "N: "},
        {5, 10, 1, "Name:", 10, 11, 10, 6, 10, "Name:"},
        {5, 10, 1, "^Title", 10, 6, 10, 6, 9, "Title"},
        {5, 10, 1, "_Note", 10, 6, 10, 12, 11, "Note"},
        {5, 1, 1, "Top:", 5, 10, 2, 6, 2, "Top:"},
    };
    for (const Case& c : cases) {
        SetUp();
        uint8_t col = static_cast<uint8_t>(c.X), row = static_cast<uint8_t>(c.Y);
        ShowPrompt(col, row, static_cast<uint8_t>(c.Frame), c.Prompt, static_cast<uint8_t>(c.Width));
        EXPECT_EQ(col, c.FieldCol) << c.Prompt;
        EXPECT_EQ(row, c.FieldRow) << c.Prompt;
        EXPECT_EQ(Cells(c.PromptCol, c.PromptRow, static_cast<int>(c.Shown.size())), c.Shown) << c.Prompt;
        EXPECT_EQ(Attr(c.PromptCol, c.PromptRow), ColorByte(15, 0)) << c.Prompt;
    }
}

TEST_F(FieldTest, FramedPromptStaysOnTheScreen)
{
    uint8_t col = 70, row = 10;
    ShowPrompt(col, row, 1, "Name:", 10);
    // The frame spans 16 columns after its left edge; its right edge stays in column 80.
    EXPECT_EQ(col, 70);
    EXPECT_NE(Cells(80, 10, 1), " ");
    EXPECT_EQ(Cells(1, 11, 1), " ");
}

TEST_F(FieldTest, AskTextStoresOnEnter)
{
    Type({"Abbey Road", Enter});
    std::string title = "x";
    AskText(3, 21, 20, "Title: ", 0, title);
    EXPECT_EQ(title, "xAbbey Road");
    EXPECT_EQ(InputStyle.LastKey, Key::Enter);
    EXPECT_EQ(Cells(3, 21, 7), "Title: ");
    EXPECT_EQ(Cells(10, 21, 11), "xAbbey Road");
}

TEST_F(FieldTest, ErrorRows)
{
    EXPECT_EQ(ErrorRowFor(21), 22);
    EXPECT_EQ(ErrorRowFor(25), 24);
    EXPECT_EQ(ErrorRowFor(1), 2);
    InputStyle.ErrorRow = 23;
    EXPECT_EQ(ErrorRowFor(5), 23);
    InputStyle.ErrorRow = 26;  // below the screen: next to the field
    EXPECT_EQ(ErrorRowFor(5), 6);
}

TEST_F(FieldTest, AskNumberRanges)
{
    struct Case {
        // Min and Max are not always taken as they stand: 0 and 0 allow 0 to 2147483647, and a Min
        // above Max, such as 10 and 5, allows -2147483647 to Max. Equal values other than 0, such
        // as 1 and 1, allow that one number.
        int32_t Min, Max;
        std::string Typed;  // then Enter; a refused entry is followed by Esc (message), Esc
        bool Taken;
        // n starts at 7, so a refused entry leaves 7 where the range holds it and the minimum
        // where it does not: 7 in 1..20, but 1 in 1..1.
        int32_t Result;
    };
    const Case cases[] = {
        {0, 0, "2147483647", true, 2147483647},
        {0, 0, "-1", false, 7},
        {10, 5, "-2147483647", true, -2147483647},
        {10, 5, "-2147483648", false, -2147483647},
        {10, 5, "5", true, 5},
        {10, 5, "6", false, -2147483647},
        {1, 1, "1", true, 1},
        {1, 1, "2", false, 1},
        {1, 20, "20", true, 20},
        {1, 20, "+3", true, 3},
        {1, 20, "21", false, 7},
        {0, 0, "99999999999", false, 7},
    };
    for (const Case& c : cases) {
        SetUp();
        int32_t n = 7;
        std::vector<std::string> keys = {AltD, c.Typed, Enter};
        if (!c.Taken) keys.insert(keys.end(), {Esc, Esc});  // close the message, then leave the field
        Type(keys);
        AskNumber(3, 21, 12, "N: ", 0, n, c.Min, c.Max);
        // A starting number outside the range is set to the minimum at once.
        EXPECT_EQ(n, c.Result) << c.Min << ".." << c.Max << " " << c.Typed;
        EXPECT_EQ(ScriptedBellCount(), c.Taken ? 0 : 1) << c.Typed;
    }
}

TEST_F(FieldTest, RangeMessageAndEscPutsTheOldDigitsBack)
{
    WatchedRow = 22;
    WaitHook = Watch;
    // -5 is refused, Esc closes the message and writes 7 back, and the last Enter takes it. The
    // field stays open after the message, which is why that Enter is needed.
    Type({AltD, "-5", Enter, Esc, Enter});
    int32_t n = 7;
    AskNumber(3, 21, 6, "Record: ", 0, n, 1, 20);
    EXPECT_EQ(n, 7);  // the old digits came back and Enter took them
    EXPECT_TRUE(SeenText("Entry must be in the range of 1 to 20 - press any key"));
    EXPECT_EQ(Cells(1, 22, 80), std::string(80, ' '));  // the message row is put back
    EXPECT_EQ(Cells(11, 21, 6), std::string("7").append(5, Dot));
    EXPECT_EQ(ScriptedBellCount(), 1);
}

TEST_F(FieldTest, AnotherKeyOnTheMessageKeepsTheTextForCorrection)
{
    WatchedRow = 22;
    WaitHook = Watch;
    // The blank closes the message and is not typed into the field. Back then turns 25 into 2,
    // which is in the range.
    Type({AltD, "25", Enter, " ", Back, Enter});
    int32_t n = 7;
    AskNumber(3, 21, 6, "N: ", 0, n, 1, 20);
    EXPECT_EQ(n, 2);
}

TEST_F(FieldTest, InvalidNumberMessage)
{
    WatchedRow = 24;
    WaitHook = Watch;
    // The field starts empty because 0 is shown as blank. A lone sign is no number; x closes the
    // message, and the 4 joins the sign that was kept.
    Type({"-", Enter, "x", "4", Enter});
    int32_t n = 0;
    AskNumber(3, 25, 6, "N: ", 0, n, 10, 5);  // -2147483647..5
    EXPECT_EQ(n, -4);
    // SeenText would accept the message anywhere in the row; the 23 blanks compared here fix its
    // start at column 24.
    std::string expected = std::string(23, ' ') + "Invalid number - press any key";
    bool found = false;
    for (const std::string& row : Seen)
        found = found || row.substr(0, expected.size()) == expected;
    EXPECT_TRUE(found);
    EXPECT_EQ(Attr(24, 24), 0x07);  // put back
}

TEST_F(FieldTest, ZeroAsBlankAndAllowEmpty)
{
    Type({Enter});
    int32_t n = 0;
    AskNumber(3, 21, 6, "N: ", 0, n, 0, 100);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Cells(6, 21, 6), std::string(6, Dot));
    // Without AllowEmpty an empty field is an invalid number.
    InputStyle.AllowEmpty = false;
    InputStyle.EscapeEnds = false;
    // The first Enter, on the empty field, brings the message and the one beep; Esc closes the
    // message without leaving the field.
    Type({Enter, Esc, Enter});
    n = 0;
    AskNumber(3, 21, 6, "N: ", 0, n, 0, 100);
    // Esc on the message writes the number as digits, even 0, and Enter takes it.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ScriptedBellCount(), 1);
    EXPECT_EQ(InputStyle.LastKey, Key::Enter);
}

TEST_F(FieldTest, StartOutsideTheRangeAndLongNumbers)
{
    Type({Esc});
    int32_t n = 50;
    AskNumber(3, 21, 6, "N: ", 0, n, 1, 20);
    // The number is brought into the range before a key is read, so even Esc leaves it changed.
    EXPECT_EQ(n, 1);
    Type({Enter});
    n = 123456;
    AskNumber(3, 21, 3, "N: ", 0, n, 0, 0);
    // Three positions hold 123 of the 123456, and Enter stores what is in the field, so a field
    // too narrow for its number changes it.
    EXPECT_EQ(n, 123);
}

TEST_F(FieldTest, RefusedKeysSoundTheBellOnlyWithErrorBeep)
{
    InputBeep();
    EXPECT_EQ(ScriptedBellCount(), 1);
    InputStyle.ErrorBeep = false;
    InputBeep();
    EXPECT_EQ(ScriptedBellCount(), 1);
}

}  // namespace
