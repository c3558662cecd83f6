/* The start-up benchmark's peer: a minimal ncurses program that draws one full 80 x 25
   screen in colour, with "frame done" on its last row, and waits for a key. */
#include <curses.h>
#include <locale.h>

int main(void)
{
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    init_pair(2, COLOR_YELLOW, COLOR_BLUE);
    for (int row = 0; row < 25; ++row) {
        attrset(COLOR_PAIR(row % 2 + 1));
        for (int col = 0; col < 80; ++col)
            mvaddch(row, col, (chtype)('A' + (row + col) % 26));
    }
    mvaddstr(24, 60, "frame done"); /* clear of the last cell, which ncurses writes apart */
    refresh();
    getch();
    endwin();
    return 0;
}
