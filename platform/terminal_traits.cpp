// Terminal capabilities from terminfo, the locale's encoding and the colour conventions.
#include "platform/terminal_traits.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/terminfo.h"

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Terminals that understand xterm's sequences, also without a terminfo entry.
bool XtermLike(const char* term)
{
    for (const char* prefix : {"xterm", "screen", "tmux", "rxvt", "vte", "gnome", "konsole", "alacritty", "kitty",
                               "foot", "st-", "putty", "mintty", "wezterm"})
        if (StartsWith(term, prefix)) return true;
    return false;
}

enum class Multiplexer { None, Tmux, Screen };

// With both $STY and $TMUX set, one runs inside the other and the environment does not tell
// which is nearer: screen, which does less, decides.
Multiplexer FindMultiplexer(const char* term)
{
    if (Set("STY")) return Multiplexer::Screen;
    if (Set("TMUX")) return Multiplexer::Tmux;
    if (term && StartsWith(term, "tmux")) return Multiplexer::Tmux;
    if (term && StartsWith(term, "screen")) return Multiplexer::Screen;
    return Multiplexer::None;
}

bool NamesUtf8(const char* codeset)
{
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG). The program's own locale is
// put back afterwards, so that nothing else starts to depend on it. A locale that is named
// but not installed still tells its encoding by its name.
bool LocaleIsUtf8()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        utf8 = NamesUtf8(nl_langinfo(CODESET));
    } else {
        const char* name = nullptr;
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
            if (!name && Set(var)) name = std::getenv(var);
        if (name) {
            const char* dot = std::strchr(name, '.');
            std::string codeset = dot ? std::string(dot + 1) : std::string();
            codeset = codeset.substr(0, codeset.find('@'));
            utf8 = NamesUtf8(codeset.c_str());
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

// Only sequences made of printable ASCII, ESC, SO and SI are sent as the alternate set's
// switches; anything else means the set is not used.
bool SafeSwitch(const std::string& s)
{
    for (unsigned char c : s)
        if (!((c >= 0x20 && c < 0x7F) || c == 0x1B || c == 0x0E || c == 0x0F)) return false;
    return true;
}

void ReadAlternateSet(const TerminfoEntry& entry, TerminalTraits& traits)
{
    if (entry.EnterAcs.empty() || entry.ExitAcs.empty() || !SafeSwitch(entry.EnterAcs) || !SafeSwitch(entry.ExitAcs) ||
        !SafeSwitch(entry.EnableAcs))
        return;
    const std::string& pairs = entry.AcsPairs;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        unsigned char letter = static_cast<unsigned char>(pairs[i]);
        unsigned char shown = static_cast<unsigned char>(pairs[i + 1]);
        if (letter < 0x80 && shown > 0x20 && shown < 0x7F) traits.Acs[letter] = static_cast<char>(shown);
    }
    traits.EnterAcs = entry.EnterAcs;
    traits.ExitAcs = entry.ExitAcs;
    traits.EnableAcs = entry.EnableAcs;
}

bool WantsMouse(const char* term, const TerminfoEntry& entry)
{
    if (!term || !*term) return false;
    if (std::strcmp(term, "dumb") == 0 || StartsWith(term, "linux")) return false;
    return XtermLike(term) || entry.Mouse;
}

}  // namespace

bool MouseWanted(const char* term) { return WantsMouse(term, LoadTerminfo(term)); }

TerminalTraits ReadTerminalTraits()
{
    TerminalTraits traits;
    const char* term = std::getenv("TERM");
    traits.LinuxConsole = term && std::strcmp(term, "linux") == 0;
    const char* colorterm = std::getenv("COLORTERM");
    traits.TrueColour = colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
    TerminfoEntry entry = LoadTerminfo(term);
    // A terminal without a description is taken as a colour terminal.
    int colours = entry.Found ? entry.Colours : 16;
    traits.Repeat = entry.Repeat;
    traits.EraseInColour = entry.EraseInColour;
    traits.CanAddress = entry.Found ? entry.CursorAddress : term && XtermLike(term);
    traits.Mouse = WantsMouse(term, entry);
    // tmux repeats an ASCII character and erases in the current colour; screen does
    // neither (unless told to); whatever the outer terminal's description says.
    switch (FindMultiplexer(term)) {
    case Multiplexer::Tmux:
        traits.Repeat = true;
        traits.EraseInColour = true;
        break;
    case Multiplexer::Screen:
        traits.Repeat = false;
        traits.EraseInColour = false;
        break;
    case Multiplexer::None:
        break;
    }
    traits.Utf8 = LocaleIsUtf8();
    if (!traits.Utf8) ReadAlternateSet(entry, traits);
    traits.Monochrome = colours < 8 || Set("NO_COLOR");
    traits.EightColours = !traits.Monochrome && colours < 16 && !traits.TrueColour;
    if (traits.Monochrome) traits.TrueColour = false;
    return traits;
}
