// Steps shared by the command tests: answering a Yes/No bar, cutting a pause short, waiting
// for the end of a run that stopped on an error.
#pragma once
#include "tests/albry_fixture.h"
#include <string>

namespace albry_test {

// Waits for the prompt of a Yes/No bar at (col, row) and answers it. pickFg is the colour
// of the highlighted word (light blue in the command style).
inline void AnswerBar(Terminal* term, int col, int row, const std::string& prompt, bool yes, int pickFg = LightBlue)
{
    // Only the words are drawn: the gap between them keeps what the row held before.
    int yesCol = col + static_cast<int>(prompt.size());
    ASSERT_TRUE(WaitUntilDrawn(term, [&] {
        return TextAt(term, col, row, prompt + "Yes") && TextAt(term, yesCol + 4, row, "No");
    })) << ScreenText(term);
    bool onYes = CellFg(term, yesCol, row) == pickFg;
    bool onNo = CellFg(term, yesCol + 4, row) == pickFg;
    ASSERT_TRUE(onYes != onNo) << "no single highlighted answer on row " << row << "\n" << ScreenText(term);
    SendKeys(term, std::string(onYes == yes ? "" : KeyRight) + KeyEnter);
}

// Waits for a text anywhere on the row and then sends a key that ends the pause showing it.
// 'x' is ignored by every choice bar, so it does no harm when the pause is already over.
inline void CutPause(Terminal* term, const std::string& text, int row)
{
    ASSERT_TRUE(WaitForText(term, text, row)) << ScreenText(term);
    SendKeys(term, "x");
}

}  // namespace albry_test

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace albry_test {

// Makes a file that albry cannot change: read-only by permission for an ordinary user; for
// root, which permissions do not stop, the immutable attribute. False when neither works.
inline bool MakeUnchangeable(const std::string& path)
{
    if (geteuid() != 0) return chmod(path.c_str(), 0444) == 0;
    std::string cmd = "chattr +i '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

inline void MakeChangeable(const std::string& path)
{
    if (geteuid() == 0) {
        std::string cmd = "chattr -i '" + path + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) {}
    }
    chmod(path.c_str(), 0644);
}

}  // namespace albry_test

#include <dirent.h>
#include <strings.h>

namespace albry_test {

// Whether dir holds an entry of that name in any case.
inline bool EntryExistsInDir(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d))
        if (strcasecmp(e->d_name, name.c_str()) == 0) found = true;
    closedir(d);
    return found;
}

}  // namespace albry_test
