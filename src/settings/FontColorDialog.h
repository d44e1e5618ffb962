#pragma once

#include "ui_FontColorDialog.h"

#include <QDialog>
#include <QFont>

class QFontDialog;

// Font and colour in one dialog: Qt's font choice (family, style, size, underline,
// strike-out) with a colour choice beside it. The colour is a Windows colour value as the
// settings file holds it; a system colour stays negative until another colour is picked.
// The chosen values change only when the dialog is confirmed.
class FontColorDialog : public QDialog, public Ui::FontColorDialog
{
    Q_OBJECT

public:
    explicit FontColorDialog(QWidget *parent = nullptr);

    void setChosen(const QFont &font, qint32 color);
    QFont chosenFont() const { return m_font; }
    qint32 chosenColor() const { return m_color; }

    // What the dialog shows now, before it is confirmed.
    QFontDialog *fontChooser() const { return m_fontChooser; }
    qint32 shownColor() const { return m_shownColor; }
    void showColor(qint32 color);

    int exec() override;
    void accept() override;

private:
    void chooseColor();

    QFontDialog *m_fontChooser = nullptr;
    QFont m_font;
    qint32 m_color = 0;
    qint32 m_shownColor = 0;
};
