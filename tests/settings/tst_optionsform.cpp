/*
 * Runs the options form against a temporary settings file and autostart folder, and checks what it
 * shows, what it writes and what it tells its owner. init() prepares these anew before each test
 * and data row. openForm() hands the form a watcher timer and two callbacks whose calls are
 * recorded in m_corner and m_noteFonts, while error texts collect in m_errors. Files and autostart
 * entries have to be in place before openForm(), since the form takes its state from them as it
 * opens.
 */
#include "settings/AutoRun.h"
#include "settings/FontColorDialog.h"
#include "settings/OptionsForm.h"
#include "settings/SettingsFile.h"
#include "ui/ErrorBox.h"
#include "ui/WindowsColor.h"

#include "readonlyfolder_helper.h"

#include <QCheckBox>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSizeGrip>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include "ui/SwitchedTimer.h"
#include <QtTest>

#include <memory>
#include <optional>

// Answers the message boxes that come up while it exists and keeps their texts.
class MessageBoxAnswerer : public QObject
{
public:
    MessageBoxAnswerer()
    {
        // A modal message box runs its own event loop, so the click() that raised it does not
        // return until the box is closed. This timer keeps firing inside that loop, notes
        // "title|text" and presses OK, which lets the test go on. Each box is expected to have an
        // OK button.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_poll.start(10);
    }

    QStringList seen;

private:
    QTimer m_poll;
};

class TestOptionsForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstRunShowsDefaultsAndWritesAllKeys();
    void everyWayOfClosingSaves_data();
    void everyWayOfClosingSaves();
    void intensityIsClampedAndPreviewed();
    void presentEntryIsRewrittenSilently();
    void uncheckingRemovesEntryWithMessage();
    void entrySwitchedOffByDesktopIsLeftAlone_data();
    void entrySwitchedOffByDesktopIsLeftAlone();
    void entryThatCannotBeRemovedKeepsBoxTicked();
    void chosenFontAndColourReachNotesAndFile();
    void fontWindowHasNoGripInsideIt();
    void fontSampleShowsTheColour();
    void failedWriteIsShownAndWatcherRuns();

private:
    std::unique_ptr<TOptionsForm> openForm();
    QByteArray settingsText() const;
    void writeSettings(const QByteArray &text);

    std::unique_ptr<QTemporaryDir> m_dir;
    SwitchedTimer m_watcher;
    // Empty until the form calls setRightCorner, so "not called" can be told from "called with
    // false".
    std::optional<bool> m_corner;
    QList<QPair<QFont, qint32>> m_noteFonts;
    QStringList m_errors;
};

void TestOptionsForm::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // XDG autostart entries live under this folder, so entries made by the tests go to the
    // temporary folder and not among the user's own. It has to be set before SetAutoRun() or a
    // form looks for the entry.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    SettingsFileName = m_dir->filePath(QStringLiteral("purlnote.ini"));
    m_corner.reset();
    m_noteFonts.clear();
    m_errors.clear();
    ErrorBox::setPresenter([this](const QString &text) { m_errors << text; });
    // Running before the form opens, so the tests can see the form stop it on opening and start it
    // again on closing.
    m_watcher.start(50);
}

void TestOptionsForm::cleanup()
{
    // The presenter captures this test object. Qt Test runs cleanup() after a failed test too, so
    // the capture is dropped either way.
    ErrorBox::setPresenter({});
}

std::unique_ptr<TOptionsForm> TestOptionsForm::openForm()
{
    OptionsTargets targets;
    targets.watcherTimer = &m_watcher;
    targets.setRightCorner = [this](bool right) { m_corner = right; };
    targets.setNoteFont = [this](const QFont &font, qint32 color) { m_noteFonts.append({font, color}); };
    auto form = std::make_unique<TOptionsForm>(targets);
    form->show();
    return form;
}

QByteArray TestOptionsForm::settingsText() const
{
    QFile file(SettingsFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestOptionsForm::writeSettings(const QByteArray &text)
{
    QFile file(SettingsFileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestOptionsForm::firstRunShowsDefaultsAndWritesAllKeys()
{
    auto form = openForm();
    QVERIFY(!m_watcher.isActive());
    QCOMPARE(form->windowTitle(), QStringLiteral("Options"));
    QCOMPARE(form->CheckBox1->text(), QStringLiteral("Auto Run Program "));
    QVERIFY(!form->CheckBox1->isChecked());
    QVERIFY(form->CheckBox2->isChecked());
    QCOMPARE(form->PegtopTrackBar1->value(), 255);
    QCOMPARE(form->windowOpacity(), 1.0);
    const QFont font = form->FontDialog1->chosenFont();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pointSize(), 12);
    QVERIFY(font.bold());

    form->close();
    // The whole file is compared, so the order of sections and keys counts as much as the values.
    // Style=1 goes with the bold font checked above. Color is written as a signed 32-bit number:
    // 0x80000008 gives -2147483640.
    QCOMPARE(settingsText(), QByteArray("[Program]\nRightCorner=1\nIntensity=255\n"
                                        "[Font]\nName=Tahoma\nCharSet=177\nColor=-2147483640\nSize=12\nStyle=1\n"));
    QCOMPARE(m_corner, std::optional<bool>(true));
    QVERIFY(m_watcher.isActive());
    QVERIFY(m_errors.isEmpty());
    QVERIFY(!IsAutoRunSet(QStringLiteral("Purlnote")));
}

void TestOptionsForm::everyWayOfClosingSaves_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void TestOptionsForm::everyWayOfClosingSaves()
{
    QFETCH(QString, way);
    writeSettings("[Program]\nRightCorner=1\n");
    auto form = openForm();
    form->CheckBox2->click();
    // Escape arrives as a key press and not as a close() call, so saving has to work on both
    // paths.
    if (way == QLatin1String("close"))
        form->close();
    else
        QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(settingsText().startsWith("[Program]\nRightCorner=0\n"));
    QCOMPARE(m_corner, std::optional<bool>(false));
    QVERIFY(m_watcher.isActive());
}

void TestOptionsForm::intensityIsClampedAndPreviewed()
{
    writeSettings("[Program]\nIntensity=20\n");
    auto form = openForm();
    // The 20 in the file lies below the slider's lower limit and comes up as 50. The window
    // previews the value as its own opacity, 50 / 255 or about 0.2, and the save below writes 50
    // in place of 20.
    QCOMPARE(form->PegtopTrackBar1->value(), 50);
    QCOMPARE(form->windowOpacity(), 50.0 / 255.0);
    form->PegtopTrackBar1->setValue(128);
    QCOMPARE(form->windowOpacity(), 128.0 / 255.0);
    form->PegtopTrackBar1->setValue(50);
    form->close();
    QVERIFY2(settingsText().contains("\nIntensity=50\n"), settingsText().constData());
}

void TestOptionsForm::presentEntryIsRewrittenSilently()
{
    const QString before = QDir::currentPath();
    // The entry's Path line carries the working folder. The old entry is made in one folder and
    // the form opened in another, because with one folder for both an entry left as it was would
    // still show the expected Path.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/old place/purlnote"), false);
    QVERIFY(QDir::setCurrent(m_dir->path()));

    MessageBoxAnswerer answerer;
    auto form = openForm();
    // Put back before the checks: a failing one returns at once and would leave the process in a
    // folder that the next init() deletes.
    QDir::setCurrent(before);
    QVERIFY(form->CheckBox1->isChecked());
    // Read while the form is still open, which shows that opening rewrites the entry, not closing.
    QFile entry(AutoRun::entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY2(text.contains("Exec=" + AutoRun::execArgument(QCoreApplication::applicationFilePath()).toUtf8() + "\n"),
             text.constData());
    QVERIFY2(text.contains("\nPath=" + m_dir->path().toUtf8() + "\n"), text.constData());
    form->close();
    QVERIFY(answerer.seen.isEmpty());
}

void TestOptionsForm::uncheckingRemovesEntryWithMessage()
{
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/usr/bin/purlnote"), false);
    auto form = openForm();
    MessageBoxAnswerer answerer;
    form->CheckBox1->click();
    QCOMPARE(answerer.seen, QStringList{QApplication::applicationName() + QStringLiteral("|Removed: Purlnote")});
    QVERIFY(!IsAutoRunSet(QStringLiteral("Purlnote")));

    form->CheckBox1->click();
    QVERIFY(IsAutoRunSet(QStringLiteral("Purlnote")));
    // Ticking the box adds the entry without a message, so the count stays at the one from the
    // removal.
    QCOMPARE(answerer.seen.size(), 1);
    form->close();
}

void TestOptionsForm::entrySwitchedOffByDesktopIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("switchOff");
    QTest::newRow("Hidden") << QByteArray("Hidden=true\n");
    QTest::newRow("GNOME") << QByteArray("X-GNOME-Autostart-enabled=false\n");
}

void TestOptionsForm::entrySwitchedOffByDesktopIsLeftAlone()
{
    QFETCH(QByteArray, switchOff);
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/usr/bin/purlnote"), false);
    QFile entry(AutoRun::entryPath());
    QVERIFY(entry.open(QIODevice::ReadWrite | QIODevice::Append));
    entry.write(switchOff);
    entry.close();
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray written = entry.readAll();
    entry.close();

    MessageBoxAnswerer answerer;
    auto form = openForm();
    QVERIFY(!form->CheckBox1->isChecked());
    form->close();
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // Byte for byte the same: neither opening nor closing the form may rewrite an entry that is
    // present but switched off, unlike the active one in presentEntryIsRewrittenSilently().
    QCOMPARE(entry.readAll(), written);
    QVERIFY(answerer.seen.isEmpty());
}

void TestOptionsForm::entryThatCannotBeRemovedKeepsBoxTicked()
{
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/usr/bin/purlnote"), false);
    auto form = openForm();
    QVERIFY(form->CheckBox1->isChecked());
    MessageBoxAnswerer answerer;
    {
        ReadOnlyFolder folder(AutoRun::autostartFolder());
        // Deleting a file takes write permission on its folder, not on the file. In a folder that
        // stayed writable the removal would succeed, so the test stops here in that case.
        QVERIFY(folder.isReadOnly());
        form->CheckBox1->click();
    }
    // The box follows the real state of the entry, so a failed removal ticks it again. That is
    // also why the later click counts as unticking and starts a second removal.
    QVERIFY(form->CheckBox1->isChecked());
    QVERIFY(IsAutoRunSet(QStringLiteral("Purlnote")));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(QStringLiteral("Failed to remove 'Purlnote': ")), qPrintable(m_errors.first()));
    QVERIFY(answerer.seen.isEmpty());

    // Once the folder can be written again, unticking removes it as usual.
    form->CheckBox1->click();
    QCOMPARE(answerer.seen, QStringList{QApplication::applicationName() + QStringLiteral("|Removed: Purlnote")});
    QVERIFY(!form->CheckBox1->isChecked());
    form->close();
}

void TestOptionsForm::chosenFontAndColourReachNotesAndFile()
{
    auto form = openForm();
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(17);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    // click() opens the font window and returns once it is closed, so the answer has to be queued
    // beforehand; the zero timer fires inside the window's own event loop. The captured references
    // are still valid then, because click() has not returned.
    QTimer::singleShot(0, form.get(), [&] {
        form->FontDialog1->fontChooser()->setCurrentFont(chosen);
        form->FontDialog1->showColor(WindowsColor::fromQColor(QColor(255, 0, 0)));
        form->FontDialog1->accept();
    });
    form->BitBtn1->click();
    QCOMPARE(m_noteFonts.size(), 1);
    QCOMPARE(m_noteFonts[0].first.family(), chosen.family());
    // The colour number has red in its lowest byte, so pure red is 255.
    QCOMPARE(m_noteFonts[0].second, 255);

    // Cancelling afterwards changes nothing.
    QTimer::singleShot(0, form.get(), [&] {
        form->FontDialog1->showColor(WindowsColor::fromQColor(QColor(0, 0, 255)));
        form->FontDialog1->reject();
    });
    form->BitBtn1->click();
    QCOMPARE(m_noteFonts.size(), 1);

    form->close();
    const QByteArray text = settingsText();
    // DejaVu Serif may not be installed; the name of the font Qt uses in its place is then
    // accepted as well.
    const QByteArray family = QFontInfo(chosen).family().toUtf8();
    QVERIFY2(text.contains("\nName=" + chosen.family().toUtf8() + "\n") || text.contains("\nName=" + family + "\n"),
             text.constData());
    // Color holds the red that was accepted, not the cancelled blue. Style is 6 for italic with
    // underline, where bold alone gave 1 on the first run.
    QVERIFY2(text.contains("\nColor=255\nSize=17\nStyle=6\n"), text.constData());
}

// Qt's font dialog, embedded as a pane, would bring its own size grip into the middle of
// the window, above the colour row.
void TestOptionsForm::fontWindowHasNoGripInsideIt()
{
    FontColorDialog dialog;
    dialog.show();
    // Child widgets report isVisible() as false until the window is shown, so an earlier check
    // would pass whatever grips there are.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const QSizeGrip *grip : dialog.findChildren<QSizeGrip *>())
        QVERIFY2(!grip->isVisible() || !dialog.fontChooser()->isAncestorOf(grip),
                 qPrintable(QStringLiteral("a grip at %1,%2 of the %3x%4 window")
                                .arg(grip->mapTo(&dialog, QPoint()).x())
                                .arg(grip->mapTo(&dialog, QPoint()).y())
                                .arg(dialog.width())
                                .arg(dialog.height())));
}

// The sample line of the font window writes in the colour chosen beside it.
void TestOptionsForm::fontSampleShowsTheColour()
{
    FontColorDialog dialog;
    const QList<QLineEdit *> edits = dialog.fontChooser()->findChildren<QLineEdit *>();
    QLineEdit *sample = nullptr;
    for (QLineEdit *edit : edits) {
        if (edit->text() == QLatin1String("AaBbYyZz"))
            sample = edit;
    }
    QVERIFY(sample);
    const QColor red(255, 0, 0);
    dialog.showColor(WindowsColor::fromQColor(red));
    QCOMPARE(sample->palette().color(QPalette::Text), red);
    dialog.showColor(WindowsColor::clWindowText);
    // This system colour is looked up in a palette, so the expected value is taken from the
    // dialog's own palette and not from fixed red, green and blue.
    QCOMPARE(sample->palette().color(QPalette::Text), WindowsColor::toQColor(WindowsColor::clWindowText, dialog.palette()));
}

void TestOptionsForm::failedWriteIsShownAndWatcherRuns()
{
    // The folder is missing, so the save on closing cannot create the file. One message is
    // expected for the whole save, not one for each key, and the watcher has to run again all the
    // same.
    SettingsFileName = m_dir->filePath(QStringLiteral("no such folder/purlnote.ini"));
    auto form = openForm();
    form->close();
    QCOMPARE(m_errors, QStringList{QStringLiteral("Unable to write to ") + SettingsFileName});
    QVERIFY(m_watcher.isActive());
}

QTEST_MAIN(TestOptionsForm)
#include "tst_optionsform.moc"
