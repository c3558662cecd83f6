// The keyboard lock states: the virtual console's keyboard flags, else the kernel's keyboard
// LEDs, else all off.
#include <glob.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace {

// The brightness files of every LED of one kind (capslock, numlock, scrolllock).
std::vector<std::string> LedFiles(const char* kind)
{
    std::vector<std::string> files;
    std::string pattern = std::string("/sys/class/leds/*::") + kind + "/brightness";
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            files.emplace_back(found.gl_pathv[i]);
    globfree(&found);
    return files;
}

// Any keyboard that shows the LED on.
bool AnyLedOn(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        FILE* f = std::fopen(file.c_str(), "re");
        if (!f) continue;
        int value = 0;
        bool on = std::fscanf(f, "%d", &value) == 1 && value > 0;
        std::fclose(f);
        if (on) return true;
    }
    return false;
}

}  // namespace

uint8_t TerminalLockFlags()
{
    char flags = 0;
    if (ioctl(0, KDGKBLED, &flags) == 0) {
        uint8_t result = 0;
        if (flags & K_CAPSLOCK) result |= 0x40;
        if (flags & K_NUMLOCK) result |= 0x20;
        if (flags & K_SCROLLLOCK) result |= 0x10;
        return result;
    }
    static const std::vector<std::string> caps = LedFiles("capslock");
    static const std::vector<std::string> num = LedFiles("numlock");
    static const std::vector<std::string> scroll = LedFiles("scrolllock");
    uint8_t result = 0;
    if (AnyLedOn(caps)) result |= 0x40;
    if (AnyLedOn(num)) result |= 0x20;
    if (AnyLedOn(scroll)) result |= 0x10;
    return result;
}
