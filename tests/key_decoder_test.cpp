// The key decoder, fed byte sequences as xterm, tmux, rxvt and the Linux console send them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

#define KEY_DECODER_FUZZ_NO_MAIN
#include "tests/fuzz/key_decoder_fuzz.cpp"

namespace {

// Marks a quiet time between reads: the Esc delay passes.
const std::string Quiet = "\x01QUIET";

// What a byte stream gives, read in the chunks given, as the key codes NextKey would return
// ("t" plus the code page byte for a typed character beyond ASCII, "m" plus details for a
// mouse report). Swallowed extended keys give nothing.
std::string Decode(const std::vector<std::string>& chunks, const TerminfoKeys& keys = {},
                   const TextEncoding& text = Utf8Text)
{
    // One state serves all chunks of a stream, so a sequence cut between reads is completed by the
    // next one: "Esc [", "1;5", "D" gives the single code 243. A new state for each call keeps the
    // cases independent.
    DecoderState state;
    std::string out;
    // With final set, the decoder is told that nothing more follows for now, so it must settle
    // what it still holds: a lone Esc becomes 27, a half-read character a refused one.
    auto feed = [&](const std::string& bytes, bool final) {
        // Fresh for each feed, since the loop below prints everything in it; events of an earlier
        // chunk would otherwise appear twice.
        std::vector<DecodeResult> events;
        FeedDecoder(state, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, keys, text, events);
        for (const DecodeResult& r : events) {
            std::string code;
            if (r.Kind == DecodeKind::Mouse) {
                // Details follow the button number in a fixed order: r for release, v for motion,
                // w for wheel, then @column,row. Thus "Esc [<0;10;5m" reads m0r@10,5 and "Esc
                // [<35;41;13M" reads m3v@41,13.
                const MouseReport& m = r.Mouse;
                code.append("m").append(std::to_string(m.Button)).append(m.Release ? "r" : "");
                code.append(m.Motion ? "v" : "").append(m.Wheel ? "w" : "").append("@");
                code.append(std::to_string(m.Col)).append(",").append(std::to_string(m.Row));
            } else if (r.Typed) {
                // The t prefix keeps a typed character apart from a key code of the same number: e
                // acute is t130, and a refused character is t0.
                code.append("t").append(std::to_string(r.Char));
            } else {
                // A Char of 0 means an extended key, known by its scan code: Del arrives as scan
                // 83 and ScanToKeyCode turns it into 211. When it has no key code the event is
                // left before anything is appended, so a swallowed key leaves no stray space
                // either.
                uint8_t key = r.Char;
                if (r.Char == 0 && !ScanToKeyCode(r.Scan, key)) continue;
                code = std::to_string(key);
            }
            out.append(out.empty() ? "" : " ").append(code);
        }
    };
    for (const std::string& chunk : chunks) {
        // The marker is compared as a whole chunk and is not sent to the decoder. It becomes an
        // empty final feed, the same call that ends the stream.
        if (chunk == Quiet)
            feed("", true);
        else
            feed(chunk, false);
    }
    // The stream ends as if the Esc delay had passed, so a trailing Esc still yields its 27. After
    // that nothing may stay pending, or those bytes would be joined to a later, unrelated key.
    feed("", true);
    EXPECT_TRUE(state.Pending.empty());
    return out;
}

// One table row: each element of Chunks is one read, Codes is the exact text expected from Decode,
// and What is printed on failure. An empty Codes means that the input must leave no event at all.
struct Case {
    const char* What;
    std::vector<std::string> Chunks;
    std::string Codes;
};

// All rows run with UTF-8 text and no terminfo entries, so they pin down the built-in sequences
// alone.
TEST(KeyDecoder, SequencesOfRealTerminals)
{
    // Some literals are split after a hex escape because \x takes all hex digits that follow:
    // "\x1b" "d" is Esc and d, while in one piece it would be a single escape. For most extended
    // keys the expected code is the scan code plus 128: F1 is 59 + 128 = 187, Shift+F1 84 + 128 =
    // 212. In the modifier parameter 2 is Shift, 3 Alt, 5 Ctrl and 6 Ctrl+Shift.
    const Case cases[] = {
        // Text and control characters.
        {"letters", {"aZ"}, "97 90"},
        {"Enter, Tab, Ctrl+A, Ctrl+C", {"\r\t\x01\x03"}, "13 9 1 3"},
        {"Backspace as DEL", {"\x7f"}, "8"},
        {"Backspace as BS", {"\x08"}, "8"},
        // Typed text beyond ASCII is a character, never a key code; what the code page
        // lacks, and bytes that are not UTF-8, come as a refused character (t0).
        {"typed e acute", {"\xc3\xa9"}, "t130"},
        {"a grave and a umlaut are not the mouse buttons", {"\xc3\xa0\xc3\xa4"}, "t133 t132"},
        {"u umlaut and a no-break space", {"\xc3\xbc\xc2\xa0"}, "t129 t255"},
        {"euro sign is not in the code page",
         {"\xe2\x82\xac"
          "x"},
         "t0 120"},
        {"o slash is not in the code page", {"\xc3\xb8"}, "t0"},
        {"box drawing character", {"\xe2\x95\x94"}, "t201"},
        {"a smiley glyph is not typed text", {"\xe2\x98\xba"}, "t0"},
        {"a character beyond the BMP", {"\xf0\x9f\x8e\xb5"}, "t0"},
        {"broken UTF-8 is refused, never half stored", {"\xc3(\xff\x80z"}, "t0 40 t0 t0 122"},
        {"an overlong form of a slash", {"\xc0\xaf"}, "t0 t0"},
        {"a UTF-16 surrogate", {"\xed\xa0\x80"}, "t0 t0 t0"},
        {"a character cut off by the Esc delay", {"\xe2\x82", Quiet, "a"}, "t0 97"},
        {"Ctrl+Space sends NUL: swallowed", {std::string(1, '\0') + "a"}, "97"},
        // Cursor keys, xterm normal and application modes.
        {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, "200 208 205 203"},
        {"arrows in application mode", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, "200 208 205 203"},
        {"Shift+Up is Up", {"\x1b[1;2A"}, "200"},
        {"Ctrl+Up and Alt+Up are swallowed", {"\x1b[1;5A\x1b[1;3Ax"}, "120"},
        {"Ctrl+Left, Ctrl+Right", {"\x1b[1;5D\x1b[1;5C"}, "243 244"},
        // Home and End in their several forms.
        {"xterm Home End", {"\x1b[H\x1b[F"}, "199 207"},
        {"xterm application Home End", {"\x1bOH\x1bOF"}, "199 207"},
        {"tmux and Linux console Home End", {"\x1b[1~\x1b[4~"}, "199 207"},
        {"rxvt Home End", {"\x1b[7~\x1b[8~"}, "199 207"},
        {"Ctrl+Home, Ctrl+End", {"\x1b[1;5H\x1b[1;5F"}, "247 245"},
        // The editing block.
        {"Ins Del PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, "210 211 201 209"},
        {"Ctrl+PgUp, Ctrl+PgDn", {"\x1b[5;5~\x1b[6;5~"}, "138 246"},
        {"Ctrl+Del is swallowed", {"\x1b[3;5~"}, ""},
        {"rxvt Shift+Del is Del, Ctrl+Del swallowed", {"\x1b[3$\x1b[3^"}, "211"},
        // Function keys.
        {"F1..F4 SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, "187 188 189 190"},
        {"F1..F4 vt220", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}, "187 188 189 190"},
        {"F5..F10", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, "191 192 193 194 195 196"},
        {"F11 F12", {"\x1b[23~\x1b[24~"}, "139 140"},
        {"Shift+F1, Ctrl+F1, Alt+F1", {"\x1b[1;2P\x1b[1;5P\x1b[1;3P"}, "212 222 232"},
        {"Shift, Ctrl, Alt with F10", {"\x1b[21;2~\x1b[21;5~\x1b[21;3~"}, "221 231 241"},
        {"Shift+F11, Shift+F12", {"\x1b[23;2~\x1b[24;2~"}, "141 142"},
        {"Ctrl+F11..Alt+F12 overlap Shift+Tab, Alt+Q, Alt+W, Alt+E",
         {"\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~"},
         "143 144 145 146"},
        {"Ctrl+Shift+F1 counts as Ctrl", {"\x1b[1;6P"}, "222"},
        {"older xterm modifier in SS3", {"\x1bO5P"}, "222"},
        {"Linux console F1..F5", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, "187 188 189 190 191"},
        // Shift+Tab.
        {"xterm Shift+Tab", {"\x1b[Z"}, "143"},
        {"Linux console Shift+Tab", {"\x1b\t"}, "143"},
        // Alt with letters and digits.
        {"Alt+D",
         {"\x1b"
          "d"},
         "160"},
        {"Alt+Shift+D",
         {"\x1b"
          "D"},
         "160"},
        {"Alt+Q Alt+P Alt+A Alt+L Alt+Z Alt+M",
         {"\x1bq\x1bp\x1b"
          "a\x1bl\x1bz\x1bm"},
         "144 153 158 166 172 178"},
        {"Alt+1 Alt+8",
         {"\x1b"
          "1\x1b"
          "8"},
         "248 255"},
        {"Alt+9 Alt+0 Alt+minus Alt+equals",
         {"\x1b"
          "9\x1b"
          "0\x1b-\x1b="},
         "134 135 136 137"},
        {"Alt+Enter, Alt+Backspace, Alt+comma are swallowed", {"\x1b\r\x1b\x7f\x1b,x"}, "120"},
        {"Alt with a non-ASCII character is dropped whole", {"\x1b\xc3\xa9y"}, "121"},
        // Esc itself.
        {"lone Esc", {"\x1b"}, "27"},
        {"Esc, quiet, then a letter", {"\x1b", Quiet, "a"}, "27 97"},
        {"two Escs", {"\x1b\x1b"}, "27 27"},
        {"Esc then an arrow", {"\x1b\x1b[A"}, "27 200"},
        {"Esc [ cut off by the quiet time is Alt+[: swallowed", {"\x1b[", Quiet, "b"}, "98"},
        {"Esc O cut off by the quiet time is Alt+O", {"\x1bO", Quiet}, "152"},
        // Unknown sequences leave nothing and keep the next key.
        {"unknown tilde key", {"\x1b[99~x"}, "120"},
        {"device attributes reply",
         {"\x1b[?64;1;2c"
          "y"},
         "121"},
        {"focus in and out",
         {"\x1b[I\x1b[O"
          "z"},
         "122"},
        {"modifyOtherKeys form", {"\x1b[27;5;13~q"}, "113"},
        {"unknown SS3", {"\x1bO~w"}, "119"},
        {"bracketed paste marks, text kept", {"\x1b[200~hi\x1b[201~"}, "104 105"},
        {"X10 mouse report", {"\x1b[M !!a"}, "97"},
        // Control strings are swallowed up to their terminator, in one read or several.
        {"OSC ended by ST", {"\x1b]11;rgb:0000/0000/0000\x1b\\a"}, "97"},
        {"OSC ended by BEL",
         {"\x1b]0;title\x07"
          "b"},
         "98"},
        {"DCS", {"\x1bP1$r0m\x1b\\c"}, "99"},
        {"APC, PM and SOS", {"\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\\x1bXsos\x1b\\d"}, "100"},
        {"OSC split across reads, terminator too", {"\x1b]", "52;c;aGVsbG8=", "\x1b", "\\e"}, "101"},
        {"OSC longer than any sequence",
         {"\x1b]2;" + std::string(3000, 'x') +
          "\x07"
          "f"},
         "102"},
        {"CAN cancels a string", {"\x1bPabc\x18g"}, "103"},
        {"an Esc inside a string ends it and starts a key", {"\x1b]0;t\x1b[Ah"}, "200 104"},
        {"a string cut off by a quiet moment", {"\x1b]0;never ended", Quiet, "i"}, "105"},
        {"Alt+Shift+P and Alt+Shift+X alone", {"\x1bP", Quiet, "\x1bX", Quiet}, "153 173"},
        // A malformed sequence goes whole, whatever its parameters.
        {"SGR mouse report with negative coordinates", {"\x1b[<35;-5;-7Mj"}, "106"},
        {"parameters after an intermediate", {"\x1b[1 2;3~k"}, "107"},
        {"malformed report split", {"\x1b[<0;-", "1;2", "M", "l"}, "108"},
        {"sequence broken by a control byte", {"\x1b[1;\rk"}, "13 107"},
        {"incomplete at the end", {"\x1b[1;5"}, ""},
        // Split across reads.
        {"CSI split three ways", {"\x1b[", "1;5", "D"}, "243"},
        {"Esc alone, then the rest", {"\x1b", "[B"}, "208"},
        {"UTF-8 split", {"\xc3", "\xa9"}, "t130"},
        {"unknown split", {"\x1b[9", "9~", "z"}, "122"},
        {"Linux F1 split", {"\x1b[", "[", "A"}, "187"},
        // Mouse reports.
        {"SGR press and release", {"\x1b[<0;10;5M\x1b[<0;10;5m"}, "m0@10,5 m0r@10,5"},
        {"SGR right button", {"\x1b[<2;1;1M"}, "m2@1,1"},
        {"SGR motion without a button", {"\x1b[<35;41;13M"}, "m3v@41,13"},
        {"SGR motion with the left held", {"\x1b[<32;41;14M"}, "m0v@41,14"},
        {"SGR with Ctrl held", {"\x1b[<16;3;4M"}, "m0@3,4"},
        {"SGR wheel", {"\x1b[<64;10;5M"}, "m0w@10,5"},
        {"SGR split", {"\x1b[<35;4", "1;1", "3M"}, "m3v@41,13"},
        {"SGR with a missing field is dropped", {"\x1b[<35;41Mq"}, "113"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of those after it.
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.Chunks), c.Codes) << c.What;
}

// With Utf8 off, a high byte is looked up in the High table, yet bytes that form valid UTF-8 must
// still be read as UTF-8. A lone 0xE9 could begin a three-byte character, so its case settles it
// with a quiet time before the x.
TEST(KeyDecoder, TypedTextInASingleByteLocale)
{
    TextEncoding latin1;
    latin1.Utf8 = false;
    // In Latin-1 a byte's value is its code point, so High maps each byte to itself, with index 0
    // standing for 0x80. Byte 0xF6 becomes U+00F6, which the code page holds as 148. The counter
    // is an int because a uint8_t could not reach 0x100 and the loop would not end.
    for (int b = 0x80; b < 0x100; ++b)
        latin1.High[b - 0x80] = static_cast<char32_t>(b);
    const Case cases[] = {
        {"o umlaut, e acute, a grave", {"Bj\xf6rk\xe9\xe0"}, "66 106 t148 114 107 t130 t133"},
        {"a lone lead byte after a quiet moment", {"\xe9", Quiet, "x"}, "t130 120"},
        {"the multiplication sign is not in the code page", {"\xd7"}, "t0"},
        {"C1 controls are not text",
         {"\x9b"
          "A\x85"},
         "65"},
        {"valid UTF-8 (a multiplexer) is still UTF-8", {"\xc3\xa9\xc3\xb6"}, "t130 t148"},
        {"Alt with an eight-bit character", {"\x1b\xe9z"}, "122"},
    };
    // The empty braces stand for no terminfo entries; they are needed to reach the encoding
    // parameter behind them.
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.Chunks, {}, latin1), c.Codes) << c.What;
}

// LC_ALL is the variable to set because it overrides LC_CTYPE and LANG, whatever the machine
// running the test has in those.
TEST(KeyDecoder, LocaleDecidesTheTextEncoding)
{
    struct Locale {
        const char* Lang;
        bool Utf8;
    };
    const char* before = std::getenv("LC_ALL");
    // The text is copied before the first setenv, which may invalidate the pointer getenv
    // returned. From then on the pointer serves just to tell whether the variable was set.
    std::string saved = before ? before : "";
    // Only the two ISO-8859 names are expected to turn UTF-8 off. Plain C and the multibyte
    // EUC-JP, which a table of one character per byte cannot describe, stay with UTF-8.
    for (Locale l : {Locale{"C.UTF-8", true}, Locale{"C", true}, Locale{"xx_XX.ISO-8859-1", false},
                     Locale{"xx_XX.ISO-8859-15@euro", false}, Locale{"xx_XX.EUC-JP", true}}) {
        // The last argument asks for overwriting; without it the first name would stay in force
        // for the whole loop.
        setenv("LC_ALL", l.Lang, 1);
        // Called anew for each name, so the function has to look at the environment each time
        // rather than keep its first answer.
        TextEncoding text = LocaleTextEncoding();
        EXPECT_EQ(text.Utf8, l.Utf8) << l.Lang;
        if (!text.Utf8) {
            // Byte 0xE9 is e acute in both ISO-8859-1 and ISO-8859-15, so one check fits both
            // single-byte rows.
            EXPECT_EQ(text.High[0xE9 - 0x80], U'\u00e9') << l.Lang;
        }
    }
    // A variable that was unset is removed again instead of being left empty, so later tests in
    // this process find the environment as it was.
    if (before)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// DecodeInput takes one event from the front of the bytes and reports in Used how many it
// consumed; the caller goes on from there.
TEST(KeyDecoder, UsesOnlyWhatTheFirstEventNeeds)
{
    TerminfoKeys none;
    // Of the seven bytes the first four are Del, so Used is 4 and "abc" is left for the following
    // calls. The result carries the scan code 83, not yet the key code 211.
    DecodeResult r = DecodeInput(std::string("\x1b[3~abc"), false, none);
    EXPECT_EQ(r.Kind, DecodeKind::Key);
    EXPECT_EQ(r.Used, 4u);
    EXPECT_EQ(r.Char, 0);
    EXPECT_EQ(r.Scan, 83);
    // Without the final flag an unfinished sequence must be waited for: a lone Esc may still turn
    // out to be the start of an arrow key.
    EXPECT_EQ(DecodeInput(std::string("\x1b"), false, none).Kind, DecodeKind::NeedMore);
    EXPECT_EQ(DecodeInput(std::string("\x1b[1;"), false, none).Kind, DecodeKind::NeedMore);
    // The same four bytes with the final flag set can no longer be completed. They are discarded
    // together, since using up fewer would let "1;" through as typed text.
    r = DecodeInput(std::string("\x1b[1;"), true, none);
    EXPECT_EQ(r.Kind, DecodeKind::Discard);
    EXPECT_EQ(r.Used, 4u);
}

// The decoder must keep swallowing across reads even when a sequence outgrows what it is willing
// to hold, and must then find the next key again.
TEST(KeyDecoder, OverlongSequenceIsSwallowedToItsEnd)
{
    // In reads of 40 bytes: a control sequence, then a control string, both too long.
    std::string bytes = "\x1b[" + std::string(200, '1') + "~k" + "\x1b]" + std::string(20000, 'o') + "p";
    // The cuts ignore where sequences begin and end. The ~ that closes the control sequence is at
    // offset 202, so the first five reads bring no end for it, and the sixth holds its end, the k
    // and the start of the string.
    std::vector<std::string> reads;
    for (size_t at = 0; at < bytes.size(); at += 40)
        reads.push_back(bytes.substr(at, 40));
    // The string is given up after MaxStringLength bytes: what follows is read again.
    std::string tail(20000 - MaxStringLength, 'o');
    // 107 is the k after the control sequence, none of whose 200 digits may show. Each o beyond
    // the limit comes back as 111 and the closing p as 112. The limit counts the string's body
    // without its "Esc ]", and it must not exceed 20000 or the length of tail would go below zero.
    std::string expected = "107";
    for (size_t i = 0; i < tail.size(); ++i)
        expected += " 111";
    EXPECT_EQ(Decode(reads), expected + " 112");
}

// Entries pair a byte sequence with a scan code, here 59 for F1 and 71 for Home, and the usual
// addition of 128 gives 187 and 199.
TEST(KeyDecoder, TerminfoSequencesComeFirst)
{
    // A terminal whose F1 is "Esc [ 1 1 ^" and whose Home is "Esc O w" (both made up).
    TerminfoKeys keys{{{"\x1b[11^", 59}, {"\x1bOw", 71}}};
    // The ^ ending is otherwise rxvt's form for Ctrl, so the 187 shows that the terminal's own
    // entry is tried before the built-in rules.
    EXPECT_EQ(Decode({"\x1b[11^\x1bOw"}, keys), "187 199");
    EXPECT_EQ(Decode({"\x1bOw"}), "55");  // without the description: the keypad's 7
}

TEST(KeyDecoder, LoadsTheTerminalsOwnDescription)
{
    // Descriptions come from the system's terminfo database, which a small installation may lack;
    // the test is then skipped, not failed.
    TerminfoKeys linux = LoadTerminfoKeys("linux");
    if (linux.Entries.empty()) GTEST_SKIP() << "no terminfo description for linux";
    // These sequences give the same codes in the table of built-in ones, so loading a description
    // must not change them.
    EXPECT_EQ(Decode({"\x1b[[A\x1b[1~\x1b[4~"}, linux), "187 199 207");
    TerminfoKeys xterm = LoadTerminfoKeys("xterm");
    EXPECT_EQ(Decode({"\x1bOP\x1bOH\x1b[3~"}, xterm), "187 199 211");
    // An unknown terminal type yields an empty set of entries, with which decoding falls back on
    // the built-in sequences.
    EXPECT_TRUE(LoadTerminfoKeys("no-such-terminal-type").Entries.empty());
    EXPECT_TRUE(TerminfoHasMouse("xterm"));
}

// The rows sample the edges of each mapped range. Up to scan 127 the code is the scan plus 128,
// ending at 255. From 128 to 140 that sum would not fit a byte, and 6 is added instead: 128 gives
// 134. Codes therefore overlap: scan 137 + 6 and scan 15 + 128 are both 143.
TEST(KeyDecoder, ScanCodeTable)
{
    // Both fields are int so that -1 can stand beside the full range of byte values.
    struct Row {
        int Scan;
        int Code;  // -1: swallowed
    };
    const Row rows[] = {
        {1, -1},    {14, -1},   {15, 143},  {16, 144},  {25, 153},  {26, -1},   {29, -1},   {30, 158},
        {32, 160},  {38, 166},  {39, -1},   {43, -1},   {44, 172},  {50, 178},  {51, -1},   {58, -1},
        {59, 187},  {68, 196},  {69, -1},   {70, -1},   {71, 199},  {72, 200},  {73, 201},  {74, -1},
        {75, 203},  {76, -1},   {77, 205},  {78, -1},   {79, 207},  {83, 211},  {84, 212},  {113, 241},
        {114, 242}, {119, 247}, {120, 248}, {127, 255}, {128, 134}, {131, 137}, {132, 138}, {133, 139},
        {137, 143}, {140, 146}, {141, -1},  {200, -1},  {255, -1},  {0, -1},
    };
    for (const Row& row : rows) {
        uint8_t code = 0;
        bool mapped = ScanToKeyCode(static_cast<uint8_t>(row.Scan), code);
        // The conditional has type int, which keeps a mapped 255 (scan 127) distinct from the -1
        // of a swallowed key; in a uint8_t the two would be equal.
        EXPECT_EQ(mapped ? code : -1, row.Code) << "scan " << row.Scan;
    }
}

// Random byte streams, weighted towards the bytes that make up escape sequences.
TEST(KeyDecoderFuzz, RandomStreamsNeverCrashHangOrLeakText)
{
    // The seed is fixed and the generator's output is laid down by the C++ standard, so the round
    // number in a failure is enough to repeat it.
    std::mt19937 random(20261220);
    // A character listed several times is drawn more often, Esc and [ three times each. The second
    // string is given its length of 7 because its last byte is NUL, where a plain C string would
    // end.
    const std::string alphabet = std::string("\x1b\x1b\x1b[[[OO;;<~~$^M m0123456789ABCDPZz\r\t\x7f") +
                                 std::string("\x80\xbf\xc3\xe2\xf0\xff\x00", 7);
    for (int round = 0; round < 20000; ++round) {
        size_t length = random() % 120;
        // The extra byte keeps the input from being empty: lengths run from 1 to 120.
        std::vector<uint8_t> bytes(length + 1);
        // About one byte in four is drawn from all 256 values, the rest from the alphabet. Purely
        // random bytes would seldom form a sequence long enough to get deep into the decoder.
        for (auto& b : bytes)
            b = (random() % 4 == 0) ? static_cast<uint8_t>(random())
                                    : static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
        // The check reports by text, and an empty string means that it found nothing wrong. The
        // ASSERT below stops at the first bad round instead of repeating its message for thousands
        // more.
        std::string error = CheckDecoderOn(bytes.data(), bytes.size());
        ASSERT_EQ(error, "") << "round " << round;
    }
    // A long run of parameter bytes.
    std::vector<uint8_t> longRun = {3, 0x1b, '['};
    // As a number, 5000 digits fit no integer type, and as a sequence they are far longer than the
    // random rounds can produce.
    longRun.insert(longRun.end(), 5000, '1');
    longRun.push_back('~');
    EXPECT_EQ(CheckDecoderOn(longRun.data(), longRun.size()), "");
}

}  // namespace
