#pragma once

#include "ui_AboutBox.h"

#include <QDialog>

class HelpRouter;

// The about box: product, version, description, the maker's particulars and web site, and
// the way into the help. Its controls are those of AboutBox.ui.
class TAboutBox : public QDialog, public Ui::TAboutBox
{
    Q_OBJECT

public:
    // `helpRouter` serves the Help button; it outlives the box.
    explicit TAboutBox(HelpRouter &helpRouter, QWidget *parent = nullptr);

    // The relief lines under the version, one to a line.
    static QString descriptionText();

private:
    void FormCreate();
    void BitBtn1Click();

    HelpRouter &m_helpRouter;
};

// Opens a new about box modally, centred on the screen, and frees it when it closes.
void ShowAbout(HelpRouter &helpRouter);
