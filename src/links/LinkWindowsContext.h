#pragma once

class LinkCache;
class LinkChanges;
class LinkTable;
class QLineEdit;
class QRadioButton;
class SwitchedTimer;

// The main window's state that the link windows use, handed to them by its commands.
struct LinkWindowsContext
{
    LinkTable &ADOTable1;
    ::LinkCache &LinkCache;
    LinkChanges &Changes;             // every write to ADOTable1, which LinkCache follows
    SwitchedTimer *Timer1;                   // the watcher's timer
    const QRadioButton *RadioButton1; // take the Internet Explorer address into a new link
    const QRadioButton *RadioButton2; // take the Firefox address
    const QLineEdit *Edit1;           // Internet Explorer address
    const QLineEdit *Edit2;           // Firefox address
};
