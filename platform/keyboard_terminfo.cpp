// The special keys of the terminal's terminfo description, as PC scan codes.
#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/key_decoder.h"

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

// Runs fn with the description of term loaded as ncurses' current terminal, then puts the
// previous current terminal back. False when there is no description.
template <typename Fn>
bool WithTerminal(const char* term, Fn fn)
{
    if (!term)
        term = std::getenv("TERM");
    if (!term || !*term)
        return false;
    TERMINAL* previous = cur_term;
    int error = 0;
    // A descriptor that is not a terminal keeps setupterm from touching any terminal modes.
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    bool ok = setupterm(const_cast<char*>(term), fd >= 0 ? fd : 1, &error) == OK;
    if (fd >= 0)
        close(fd);
    if (!ok)
        return false;
    fn();
    TERMINAL* mine = cur_term;
    set_curterm(previous);
    if (mine && mine != previous)
        del_curterm(mine);
    return true;
}

const char* String(const char* name)
{
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return nullptr;
    return value;
}

}  // namespace

TerminfoKeys LoadTerminfoKeys(const char* term)
{
    TerminfoKeys keys;
    WithTerminal(term, [&] {
        for (const Capability& cap : Keys) {
            const char* value = String(cap.Name);
            // Only escape sequences: single bytes are decoded as characters anyway.
            if (value && value[0] == '\033' && value[1] != '\0')
                keys.Entries.emplace_back(value, cap.Scan);
        }
    });
    return keys;
}

bool TerminfoHasMouse(const char* term)
{
    bool mouse = false;
    WithTerminal(term, [&] { mouse = String("kmous") != nullptr; });
    return mouse;
}
