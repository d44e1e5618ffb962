#pragma once

#include "settings/AutoRun.h"
#include "settings/UserSettings.h"

#include "ui_OptionsForm.h"

#include <QDialog>

#include <functional>

class FontColorDialog;
class QTimer;

// What the options dialog changes outside itself: the watcher's timer, stopped while it is
// open, the corner of the next note, and the font of note windows open now.
struct OptionsTargets
{
    QTimer *watcherTimer = nullptr;
    std::function<void(bool rightCorner)> setRightCorner;
    std::function<void(const QFont &font, qint32 color)> setNoteFont;
    // The sync folder was changed (empty: syncing off).
    std::function<void(const QString &folder)> setSyncFolder;
};

// The options dialog: start at login, note font and colour, note corner and intensity, and the
// folder the links are synced through. It
// reads the settings file when it opens and writes every key when it closes, whichever way;
// there is nothing to cancel. Its controls are those of OptionsForm.ui.
class TOptionsForm : public QDialog, public Ui::TOptionsForm
{
    Q_OBJECT

public:
    // The name of the autostart entry.
    static constexpr const char *AutoRunName = AutoRun::EntryName;

    explicit TOptionsForm(OptionsTargets targets, QWidget *parent = nullptr);

    FontColorDialog *FontDialog1 = nullptr;

    void done(int result) override;

private:
    void FormCreate();
    void FormClose();
    void CheckBox1Click();
    void BitBtn1Click();
    void PegtopTrackBar1Change();
    void SyncFolderButtonClick();

    OptionsTargets m_targets;
    // As read when the dialog opened; the character set has no control and goes back as read.
    UserSettings m_read;
    QString m_syncFolder;  // as read
    bool m_closed = false;
};

// Opens a new options dialog modally and frees it when it closes.
void ShowOptions(const OptionsTargets &targets);
