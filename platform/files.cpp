// POSIX files with the runtime error numbers of the DOS programs.
#include "platform/files.h"

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* ProgramName = "albry";

namespace {

CleanupProc ErrorPreface = nullptr;
CleanupProc ErrorCleanup = nullptr;
bool InRuntimeError = false;

const char* ErrorTitle(int number)
{
    switch (number) {
    case 2:
        return "file not found";
    case 3:
        return "path not found";
    case 4:
        return "too many open files";
    case 5:
        return "access denied";
    case 6:
        return "invalid handle";
    case 17:
        return "not same device";
    case 100:
        return "disk read error";
    case 101:
        return "disk write error";
    default:
        return "input/output error";
    }
}

// DOS names ignore the case of the ASCII letters only.
bool SameDosName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

int RuntimeErrorFor(int systemError)
{
    switch (systemError) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
        return 5;
    case EBADF:
        return 6;
    case EXDEV:
        return 17;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 101;
    case EIO:
        return 100;
    default:
        return 5;
    }
}

CleanupProc SetErrorCleanup(CleanupProc cleanup)
{
    CleanupProc before = ErrorCleanup;
    ErrorCleanup = cleanup;
    return before;
}

void SetErrorPreface(CleanupProc preface) { ErrorPreface = preface; }

void RuntimeError(int number, const std::string& file, const std::string& what, int systemError)
{
    // A cleanup that fails in turn must not run itself again.
    if (!InRuntimeError) {
        InRuntimeError = true;
        if (ErrorPreface != nullptr) ErrorPreface();
        if (ErrorCleanup != nullptr) ErrorCleanup();
    }
    std::fflush(stdout);
    std::string line = std::string(ProgramName) + ": runtime error " + std::to_string(number) + " (" +
                       ErrorTitle(number) + "): " + VisibleText(file) + ": " + VisibleText(what);
    if (systemError != 0) line += std::string(": ") + std::strerror(systemError);
    line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::exit(number);
}

std::string MatchingEntry(const std::string& directory, const std::string& name)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (!SameDosName(entry->d_name, name.c_str())) continue;
        // The exact name wins; otherwise the smallest matching name, so the choice is stable.
        if (name == entry->d_name) {
            found = entry->d_name;
            break;
        }
        if (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}

std::string MatchFileName(const std::string& dosName)
{
    std::string found = MatchingEntry(".", dosName);
    return found.empty() ? dosName : found;
}

bool EntryExists(const std::string& dosName) { return !MatchingEntry(".", dosName).empty(); }

namespace {

// The length of the UTF-8 sequence at text[i] when it is well formed and encodes a
// printable character (U+00A0 and above, no C1 control); else 0.
size_t PrintableUtf8At(const std::string& text, size_t i)
{
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code < 0xA0 ? 0 : length;
}

}  // namespace

std::string VisibleText(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (size_t length = c >= 0x80 ? PrintableUtf8At(text, i) : 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        if (c == 0x1B)
            out += "\\e";
        else
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        ++i;
    }
    return out;
}
