/* The key benchmark's peer: an ncurses program that echoes keys into a text field of 70
   cells as a field editor does. A printable key goes in at the end, Backspace takes the last
   character out; after every key the field is drawn again and the screen refreshed, with the
   cursor after the text. "FIELD READY" on the first row once it waits; q ends it. */
#include <curses.h>
#include <locale.h>

int main(void)
{
    char text[71] = "";
    int length = 0;
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_BLACK, COLOR_WHITE);
    mvaddstr(0, 0, "FIELD READY");
    for (;;) {
        attrset(COLOR_PAIR(1));
        mvprintw(4, 2, "%-70s", text);
        move(4, 2 + length);
        refresh();
        int key = getch();
        if (key == 'q' || key == ERR) break;
        if (key == KEY_BACKSPACE || key == 127 || key == 8) {
            if (length > 0) text[--length] = '\0';
        } else if (key >= 32 && key < 127 && length < 70) {
            text[length++] = (char)key;
            text[length] = '\0';
        }
    }
    endwin();
    return 0;
}
