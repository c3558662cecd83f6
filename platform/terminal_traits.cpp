// Terminal capabilities from terminfo (ncurses' tinfo) and the colour conventions.
#include "platform/terminal_traits.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

TerminalTraits ReadTerminalTraits()
{
    TerminalTraits traits;
    const char* term = std::getenv("TERM");
    traits.LinuxConsole = term && std::strcmp(term, "linux") == 0;
    const char* colorterm = std::getenv("COLORTERM");
    traits.TrueColour = colorterm && (std::strcmp(colorterm, "truecolor") == 0 ||
                                      std::strcmp(colorterm, "24bit") == 0);
    int colours = 16;   // a terminal without a description is taken as a colour terminal
    if (term && *term) {
        TERMINAL* previous = cur_term;
        int error = 0;
        // setupterm on a descriptor that is not a terminal leaves every terminal mode alone.
        int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (setupterm(const_cast<char*>(term), fd >= 0 ? fd : 1, &error) == OK) {
            colours = tigetnum(const_cast<char*>("colors"));
            char* rep = tigetstr(const_cast<char*>("rep"));
            traits.Repeat = rep != nullptr && rep != reinterpret_cast<char*>(-1);
            traits.EraseInColour = tigetflag(const_cast<char*>("bce")) > 0;
            TERMINAL* mine = cur_term;
            set_curterm(previous);
            if (mine && mine != previous)
                del_curterm(mine);
        }
        if (fd >= 0)
            close(fd);
    }
    traits.Monochrome = colours < 8 || Set("NO_COLOR");
    traits.EightColours = !traits.Monochrome && colours < 16 && !traits.TrueColour;
    if (traits.Monochrome)
        traits.TrueColour = false;
    return traits;
}
