// The terminal's description from terminfo (ncurses' tinfo): capabilities and special keys.
#include "platform/terminfo.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct Capability {
    const char* Name;
    uint8_t Scan;
};
constexpr Capability Keys[] = {
    {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71}, {"kend", 79},
    {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83}, {"kcbt", 15},  {"kb2", 76},
    {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},   {"kf6", 64},
    {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68},  {"kf11", 133}, {"kf12", 134},
};

const char* String(const char* name)
{
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

// A string capability without its padding ($<5>, $<2*/>), which only slow terminals need.
std::string Unpadded(const char* name)
{
    const char* value = String(name);
    std::string out;
    for (const char* p = value; p && *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end && *end != '>')
                ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

}  // namespace

TerminfoEntry LoadTerminfo(const char* term)
{
    TerminfoEntry entry;
    if (!term) term = std::getenv("TERM");
    if (!term || !*term) return entry;
    // The terminal traits and the key decoder both ask at start-up: the entry is read once.
    static std::string lastTerm;
    static TerminfoEntry last;
    if (!lastTerm.empty() && lastTerm == term) return last;
    TERMINAL* previous = cur_term;
    int error = 0;
    // A descriptor that is not a terminal keeps setupterm from touching any terminal modes.
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    bool ok = setupterm(const_cast<char*>(term), fd >= 0 ? fd : 1, &error) == OK;
    if (fd >= 0) close(fd);
    if (!ok) return entry;
    entry.Found = true;
    entry.Colours = tigetnum(const_cast<char*>("colors"));
    entry.Repeat = String("rep") != nullptr;
    entry.EraseInColour = tigetflag(const_cast<char*>("bce")) > 0;
    entry.CursorAddress = String("cup") != nullptr;
    entry.Mouse = String("kmous") != nullptr;
    entry.AcsPairs = Unpadded("acsc");
    entry.EnterAcs = Unpadded("smacs");
    entry.ExitAcs = Unpadded("rmacs");
    entry.EnableAcs = Unpadded("enacs");
    for (const Capability& cap : Keys) {
        const char* value = String(cap.Name);
        // Only escape sequences: single bytes are decoded as characters anyway.
        if (value && value[0] == '\033' && value[1] != '\0') entry.Keys.Entries.emplace_back(value, cap.Scan);
    }
    TERMINAL* mine = cur_term;
    set_curterm(previous);
    if (mine && mine != previous) del_curterm(mine);
    lastTerm = term;
    last = entry;
    return entry;
}

TerminfoKeys LoadTerminfoKeys(const char* term) { return LoadTerminfo(term).Keys; }

bool TerminfoHasMouse(const char* term) { return LoadTerminfo(term).Mouse; }
