#pragma once

// The --add URL, --title TEXT and --sync-folder DIR words of the command line, which main reads before the
// application object exists. They are taken out before Qt reads the rest: Qt takes -title
// (and --title) as the title of the first window shown, and the value, a page's title from
// the browser, could itself read as one of Qt's options (-reverse, -sync, ...).
class AddArguments
{
public:
    // Removes each --add, --title and --sync-folder, in either dash form, with its value (the next word, or
    // the text after "="), up to a "--"; argv[argc] stays a null pointer.
    static void remove(int &argc, char *argv[]);
};
