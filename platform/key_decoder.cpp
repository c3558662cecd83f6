// Terminal bytes to keys: typed text into code page 437, the xterm, rxvt, tmux and Linux
// console key sequences and the terminal's terminfo keys into PC scan codes, SGR mouse
// reports; control strings and malformed sequences swallowed whole. DecodeInput is a pure
// function of its arguments; FeedDecoder carries one stream from read to read.
#include "platform/key_decoder.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/text_encoding.h"

namespace {

constexpr uint8_t Esc = 27;

DecodeResult Result(DecodeKind kind, size_t used)
{
    DecodeResult r{};
    r.Kind = kind;
    r.Used = used;
    return r;
}
DecodeResult CharKey(uint8_t ch, size_t used)
{
    DecodeResult r = Result(DecodeKind::Key, used);
    r.Char = ch;
    return r;
}
DecodeResult ScanKey(uint8_t scan, size_t used)
{
    DecodeResult r = Result(DecodeKind::Key, used);
    r.Scan = scan;
    return r;
}
// A character typed as text beyond ASCII: its code page 437 byte, 0 when there is none.
DecodeResult TypedKey(uint8_t ch, size_t used)
{
    DecodeResult r = CharKey(ch, used);
    r.Typed = true;
    return r;
}
DecodeResult NeedMore() { return Result(DecodeKind::NeedMore, 0); }
DecodeResult Discard(size_t used) { return Result(DecodeKind::Discard, used); }

// Scan codes of one key: plain, with Shift, with Ctrl, with Alt (0: none).
struct KeyScans {
    uint8_t Plain, Shift, Ctrl, Alt;
};
// clang-format off
enum SpecialKey {
    KUp, KDown, KRight, KLeft, KHome, KEnd, KPgUp, KPgDn, KIns, KDel, KCenter,
    KF1, KF2, KF3, KF4, KF5, KF6, KF7, KF8, KF9, KF10, KF11, KF12, KBackTab, KeyCount
};
constexpr KeyScans Scans[KeyCount] = {
    {72, 72, 141, 152}, {80, 80, 145, 160}, {77, 77, 116, 157}, {75, 75, 115, 155},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163}, {76, 76, 143, 0},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {15, 15, 15, 15},
};
// clang-format on

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8). The PC keyboard gives
// Alt precedence over Ctrl and Ctrl over Shift.
DecodeResult Special(SpecialKey key, int modifier, size_t used)
{
    int bits = modifier >= 2 && modifier <= 16 ? modifier - 1 : 0;
    const KeyScans& s = Scans[key];
    uint8_t scan = (bits & 10) ? s.Alt : (bits & 4) ? s.Ctrl : (bits & 1) ? s.Shift : s.Plain;
    if (scan == 0) return Discard(used);
    return ScanKey(scan, used);
}

// Alt plus a printable character ("Esc x"): the scan code of the key, or 0 when the PC
// keyboard has no such combination.
uint8_t AltScan(uint8_t ch)
{
    static const char Rows[] = "qwertyuiop";  // 16..25
    static const char Home[] = "asdfghjkl";   // 30..38
    static const char Bottom[] = "zxcvbnm";   // 44..50
    if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
    if (const char* p = ch ? std::strchr(Rows, ch) : nullptr) return 16 + (p - Rows);
    if (const char* p = ch ? std::strchr(Home, ch) : nullptr) return 30 + (p - Home);
    if (const char* p = ch ? std::strchr(Bottom, ch) : nullptr) return 44 + (p - Bottom);
    if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
    switch (ch) {
    case '0':
        return 129;
    case '-':
        return 130;
    case '=':
        return 131;
    case '[':
        return 26;
    case ']':
        return 27;
    case ';':
        return 39;
    case '\'':
        return 40;
    case '`':
        return 41;
    case '\\':
        return 43;
    case ',':
        return 51;
    case '.':
        return 52;
    case '/':
        return 53;
    case ' ':
        return 57;
    }
    return 0;
}

struct Params {
    int Count = 0;
    int Value[16] = {};  // -1 where a parameter was left empty
    char Private = 0;    // a leading '<', '=', '>' or '?'
    bool Intermediate = false;
};

// Parses the parameter bytes [from, to) of a control sequence.
Params ParseParams(const uint8_t* b, size_t from, size_t to)
{
    Params p;
    size_t i = from;
    if (i < to && b[i] >= 0x3C && b[i] <= 0x3F) p.Private = static_cast<char>(b[i++]);
    int current = -1;
    bool any = false;
    for (; i < to; ++i) {
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            current = (current < 0 ? 0 : current);
            if (current < 100000) current = current * 10 + (c - '0');
            any = true;
        } else if (c == ';' || c == ':') {
            if (p.Count < 16) p.Value[p.Count++] = current;
            current = -1;
            any = true;
        } else if (c >= 0x20 && c <= 0x2F) {
            p.Intermediate = true;
        } else {
            p.Intermediate = true;  // a second private marker and the like: not a key
        }
    }
    if (any && p.Count < 16) p.Value[p.Count++] = current;
    return p;
}

// The modifier of "1;m" (or of an empty parameter list): m, 1 when absent, 0 when the
// parameters are something else.
int ModifierOf(const Params& p, int firstAllowed)
{
    if (p.Private || p.Intermediate) return 0;
    if (p.Count == 0) return 1;
    if (p.Value[0] != firstAllowed && p.Value[0] != -1) return 0;
    if (p.Count == 1) return 1;
    if (p.Count == 2 && p.Value[1] >= 1 && p.Value[1] <= 16) return p.Value[1];
    return 0;
}

int TildeKey(int n)
{
    switch (n) {
    case 1:
    case 7:
        return KHome;
    case 2:
        return KIns;
    case 3:
        return KDel;
    case 4:
    case 8:
        return KEnd;
    case 5:
        return KPgUp;
    case 6:
        return KPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return KF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return KF6 + (n - 17);
    case 23:
        return KF11;
    case 24:
        return KF12;
    }
    return -1;
}

int LetterKey(uint8_t final)
{
    switch (final) {
    case 'A':
        return KUp;
    case 'B':
        return KDown;
    case 'C':
        return KRight;
    case 'D':
        return KLeft;
    case 'H':
        return KHome;
    case 'F':
        return KEnd;
    case 'E':
    case 'G':
        return KCenter;
    case 'P':
        return KF1;
    case 'Q':
        return KF2;
    case 'R':
        return KF3;
    case 'S':
        return KF4;
    case 'Z':
        return KBackTab;
    }
    return -1;
}

const uint8_t* FindTerminfo(const TerminfoKeys& keys, const uint8_t* b, size_t len)
{
    for (const auto& [seq, scan] : keys.Entries)
        if (seq.size() == len && std::memcmp(seq.data(), b, len) == 0) return &scan;
    return nullptr;
}

// A complete CSI sequence of len bytes: b[2..len-1) are its parameters and intermediates,
// b[len-1] the final byte.
DecodeResult CsiSequence(const uint8_t* b, size_t len)
{
    uint8_t final = b[len - 1];
    Params p = ParseParams(b, 2, len - 1);
    if (final == 'M' || final == 'm') {
        if (p.Private == '<' && !p.Intermediate && p.Count == 3 && p.Value[0] >= 0 && p.Value[1] >= 1 &&
            p.Value[2] >= 1) {
            DecodeResult r = Result(DecodeKind::Mouse, len);
            int code = p.Value[0];
            r.Mouse.Button = code & 3;
            r.Mouse.Motion = (code & 32) != 0;
            r.Mouse.Wheel = (code & (64 | 128)) != 0;
            r.Mouse.Release = final == 'm';
            r.Mouse.Col = p.Value[1];
            r.Mouse.Row = p.Value[2];
            return r;
        }
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (p.Private || p.Intermediate || p.Count < 1 || p.Count > 2) return Discard(len);
        int key = TildeKey(p.Value[0]);
        if (key < 0) return Discard(len);
        int modifier = 1;
        if (final == '~') {
            if (p.Count == 2) modifier = p.Value[1];
            if (modifier < 1 || modifier > 16) return Discard(len);
        } else {
            if (p.Count != 1) return Discard(len);
            modifier = final == '$' ? 2 : final == '^' ? 5 : 6;  // rxvt: Shift, Ctrl, both
        }
        return Special(static_cast<SpecialKey>(key), modifier, len);
    }
    int key = LetterKey(final);
    if (key < 0) return Discard(len);
    int modifier = ModifierOf(p, 1);
    if (modifier == 0) return Discard(len);
    return Special(static_cast<SpecialKey>(key), modifier, len);
}

DecodeResult Ss3Sequence(const uint8_t* b, size_t len)
{
    uint8_t final = b[len - 1];
    Params p = ParseParams(b, 2, len - 1);
    int modifier = ModifierOf(p, 1);
    if (p.Count == 1 && p.Value[0] >= 2 && p.Value[0] <= 16 && !p.Private && !p.Intermediate)
        modifier = p.Value[0];  // older xterm: "Esc O 5 P"
    if (modifier == 0) return Discard(len);
    // The keypad in application mode.
    if (p.Count == 0 && !p.Private && !p.Intermediate) {
        if (final == 'M') return CharKey(13, len);
        if (final == 'X') return CharKey('=', len);
        if (final >= 'j' && final <= 'y') return CharKey(static_cast<uint8_t>("*+,-./0123456789"[final - 'j']), len);
    }
    int key = LetterKey(final);
    if (key < 0) return Discard(len);
    return Special(static_cast<SpecialKey>(key), modifier, len);
}

// "Esc x" where x is not the start of a longer sequence.
DecodeResult AltKey(const uint8_t* b, size_t n, bool final, const TextEncoding& text)
{
    uint8_t x = b[1];
    if (x == '\t') return ScanKey(15, 2);           // Shift+Tab on the Linux console
    if (x == 127 || x == 8) return ScanKey(14, 2);  // Alt+Backspace
    if (x == 13) return ScanKey(28, 2);             // Alt+Enter
    if (x < 32) return Discard(2);
    if (x < 127) {
        uint8_t scan = AltScan(x);
        return scan ? ScanKey(scan, 2) : Discard(2);
    }
    // Alt with a character beyond ASCII: nothing on the PC keyboard; drop it whole.
    char32_t cp;
    int len = DecodeUtf8(b + 1, n - 1, cp);
    if (len == 0) return final ? Discard(n) : NeedMore();
    if (len < 0 && !text.Utf8) return Discard(2);  // one byte of a single-byte set
    return Discard(1 + static_cast<size_t>(len > 0 ? len : -len));
}

// A sequence that starts with "Esc [" or "Esc O".
DecodeResult ControlSequence(const uint8_t* b, size_t n, bool final, const TerminfoKeys& keys)
{
    bool csi = b[1] == '[';
    if (n == 2) return final ? AltKey(b, n, final, Utf8Text) : NeedMore();
    size_t i = 2;
    if (csi && b[2] == '[') {  // the Linux console's F1..F5: "Esc [ [ A".."Esc [ [ E"
        if (n == 3) return final ? Discard(3) : NeedMore();
        uint8_t c = b[3];
        if (c < 0x40 || c > 0x7E) return Discard(3);
        if (const uint8_t* scan = FindTerminfo(keys, b, 4)) return ScanKey(*scan, 4);
        if (c >= 'A' && c <= 'E') return Special(static_cast<SpecialKey>(KF1 + (c - 'A')), 1, 4);
        return Discard(4);
    }
    bool privateParams = b[2] >= 0x3C && b[2] <= 0x3F;
    bool onlyDigits = true;
    bool malformed = false;  // a parameter byte after an intermediate one
    size_t paramEnd = 0;
    for (; i < n; ++i) {
        uint8_t c = b[i];
        if (c >= 0x30 && c <= 0x3F) {
            if (paramEnd != 0)
                malformed = true;
            else if (!(c >= '0' && c <= '9') && c != ';')
                onlyDigits = false;
            continue;
        }
        if (paramEnd == 0) paramEnd = i;
        // rxvt ends Shift+key with '$', which is otherwise an intermediate byte.
        if (csi && c == '$' && paramEnd == i && i > 2 && onlyDigits && !privateParams) {
            paramEnd = i;
            break;
        }
        if (c >= 0x20 && c <= 0x2F) continue;
        if (c >= 0x40 && c <= 0x7E) break;
        // A byte that has no place in a sequence ends it: what came before is dropped.
        if (i == 2) return AltKey(b, n, true, Utf8Text);
        return Discard(i);
    }
    if (i >= n) {
        if (n >= MaxSequenceLength) {
            DecodeResult r = Discard(n);
            r.Overlong = true;
            return r;
        }
        return final ? Discard(n) : NeedMore();
    }
    size_t len = i + 1;
    // Parameters after intermediates ("Esc [ < 35 ; -5 ; -7 M"): nothing a key or a mouse
    // report sends; swallowed whole.
    if (malformed) return Discard(len);
    // The old X10 mouse report: "Esc [ M" and three raw bytes.
    if (csi && b[i] == 'M' && len == 3) {
        if (n < 6) return final ? Discard(n) : NeedMore();
        return Discard(6);
    }
    if (const uint8_t* scan = FindTerminfo(keys, b, len)) return ScanKey(*scan, len);
    return csi ? CsiSequence(b, len) : Ss3Sequence(b, len);
}

}  // namespace

DecodeResult DecodeInput(const uint8_t* b, size_t n, bool final, const TerminfoKeys& keys, const TextEncoding& text)
{
    if (n == 0) return NeedMore();
    uint8_t c = b[0];
    if (c == Esc) {
        if (n == 1) return final ? CharKey(Esc, 1) : NeedMore();
        if (b[1] == Esc) return CharKey(Esc, 1);
        if (b[1] == '[' || b[1] == 'O') return ControlSequence(b, n, final, keys);
        // OSC, DCS, SOS, PM and APC strings, unless the Esc delay ends them as Alt+key.
        if (std::strchr("]PX^_", b[1]) != nullptr) {
            if (n == 2) return final ? AltKey(b, n, final, text) : NeedMore();
            DecodeResult r = Discard(2);
            r.String = true;
            return r;
        }
        return AltKey(b, n, final, text);
    }
    if (c == 0) return ScanKey(3, 1);  // Ctrl+2 (Ctrl+Space): swallowed like on the PC
    if (c == 127 || c == 8) return CharKey(8, 1);
    if (c < 128) return CharKey(c, 1);
    // Typed text beyond ASCII: always a character, never a key code. Bytes that are not
    // valid text and characters the code page lacks come as a refused character.
    // In a single-byte locale a byte is its character by the table, unless it begins valid
    // UTF-8, which a multiplexer such as tmux sends whatever the locale.
    char32_t cp = 0;
    int len = DecodeUtf8(b, n, cp);
    if (len == 0 && !final) return NeedMore();
    if (len <= 0 && !text.Utf8) {
        len = 1;
        cp = text.High[c - 128];
        if (cp >= 0x80 && cp < 0xA0)  // a C1 control, not text
            return Discard(1);
    } else if (len == 0) {
        return TypedKey(0, n);
    } else if (len < 0) {
        return TypedKey(0, static_cast<size_t>(-len));
    }
    int ch = cp != 0 ? UnicodeToCp437(cp) : -1;
    if (ch < 128)  // not in the code page (or a control character)
        return TypedKey(0, static_cast<size_t>(len));
    return TypedKey(static_cast<uint8_t>(ch), static_cast<size_t>(len));
}

namespace {

// Skips a control string up to its terminator: BEL, or ST (Esc \); CAN and SUB cancel it,
// and an Esc followed by anything else ends it and begins a sequence of its own. Returns the
// bytes skipped; the skip ends when the terminator is found or the string ran too long.
size_t SkipString(DecoderState& s, const uint8_t* b, size_t n, bool final)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = b[i];
        if (c == 7 || c == 0x18 || c == 0x1A) {
            s.Skipping = DecoderState::Skip::None;
            return i + 1;
        }
        if (c == Esc) {
            if (i + 1 == n && !final) return i;  // the byte after it decides
            s.Skipping = DecoderState::Skip::None;
            if (i + 1 == n) return n;  // quiet after the Esc: the string ends with it
            return b[i + 1] == '\\' ? i + 2 : i;
        }
        if (++s.StringSkipped >= MaxStringLength) {
            s.Skipping = DecoderState::Skip::None;
            return i + 1;
        }
    }
    return n;
}

}  // namespace

void FeedDecoder(DecoderState& s, const uint8_t* bytes, size_t n, bool final, const TerminfoKeys& keys,
                 const TextEncoding& text, std::vector<DecodeResult>& events)
{
    size_t start = s.Fed - s.Pending.size();  // where Pending begins in the stream
    s.Pending.append(reinterpret_cast<const char*>(bytes), n);
    s.Fed += n;
    const auto* b = reinterpret_cast<const uint8_t*>(s.Pending.data());
    size_t len = s.Pending.size();
    size_t at = 0;
    while (at < len) {
        if (s.Skipping == DecoderState::Skip::SequenceTail) {
            bool done = false;
            at += SkipSequenceTail(b + at, len - at, done);
            if (done) s.Skipping = DecoderState::Skip::None;
            continue;
        }
        if (s.Skipping == DecoderState::Skip::String) {
            size_t skipped = SkipString(s, b + at, len - at, final);
            at += skipped;
            if (skipped == 0 && s.Skipping == DecoderState::Skip::String) break;
            continue;
        }
        DecodeResult r = DecodeInput(b + at, len - at, final, keys, text);
        if (r.Kind == DecodeKind::NeedMore) break;
        r.At = start + at;
        at += r.Used;
        if (r.Kind == DecodeKind::Key || r.Kind == DecodeKind::Mouse) {
            events.push_back(r);
        } else if (r.Overlong) {
            s.Skipping = DecoderState::Skip::SequenceTail;
        } else if (r.String) {
            s.Skipping = DecoderState::Skip::String;
            s.StringSkipped = 0;
        }
    }
    s.Pending.erase(0, at);
    // A skip never outlasts a quiet moment: what is typed after it is read again.
    if (final) s.Skipping = DecoderState::Skip::None;
}

size_t SkipSequenceTail(const uint8_t* b, size_t n, bool& done)
{
    done = false;
    for (size_t i = 0; i < n; ++i) {
        if (b[i] >= 0x20 && b[i] <= 0x3F) continue;
        if (b[i] >= 0x40 && b[i] <= 0x7E) {
            done = true;
            return i + 1;
        }
        done = true;  // anything else ends the sequence and is kept
        return i;
    }
    return n;
}

bool ScanToKeyCode(uint8_t scan, uint8_t& code)
{
    bool mapped = scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                  (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) ||
                  scan == 75 || scan == 77 || (scan >= 79 && scan <= 127);
    if (mapped) {
        code = static_cast<uint8_t>(scan + 128);
        return true;
    }
    if (scan >= 128 && scan <= 140) {
        code = static_cast<uint8_t>(scan + 6);
        return true;
    }
    return false;
}
