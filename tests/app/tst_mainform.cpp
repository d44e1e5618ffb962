/*
 * Builds real main forms and checks what the user sees of them: start-up on an empty, damaged or
 * filled database, hiding and minimising, the exit question, menus and dialogs. Each test gets a
 * fresh fixture from init(), creates its own form on the stack and reads the fixture's error list
 * where start-up messages matter. Database paths are relative, so they depend on the current
 * folder. Commands that open a modal box block until it closes, so the answer is queued as a
 * zero-delay timer before the command is triggered. Tray tests replace the form's TrayAvailable
 * function instead of relying on the desktop.
 */
#include "ui/EffectLabel.h"
#include "ui/ErrorBox.h"
#include "MainFormFixture.h"
#include "app/MainForm.h"
#include "app/TrayPopupMenu.h"
#include "ui/FormList.h"
#include "settings/HelpRouter.h"
#include "settings/OptionsForm.h"
#include "settings/SettingsFile.h"
#include "store/LinkStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// An unreadable file gives an empty array, while an empty file still gives a 32-byte digest, so
// the two results differ.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Answers the next modal message box with the button whose text is `buttonText`, and
// records what the box said.
struct BoxAnswer
{
    // The three strings are filled from whatever message box was active, even if no button
    // matched. They stay empty when there was none.
    QString caption;
    QString text;
    QString defaultButton;
    // True only once the wanted button was found, so tests check it before trusting the strings.
    bool answered = false;

    // Call this before the command that opens the box: the timer then fires inside the box's own
    // event loop. The lambda keeps `this`, so the object must still exist when the timer fires.
    void arm(const QString &buttonText)
    {
        QTimer::singleShot(0, [this, buttonText] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            caption = box->windowTitle();
            text = box->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            for (QAbstractButton *button : box->buttons()) {
                // The text is compared with its mnemonic mark, so callers pass "&No", not "No".
                if (button->text() == buttonText) {
                    answered = true;
                    button->click();
                    return;
                }
            }
            // With no matching button the box is still closed, which ends its event loop. The test
            // then fails on `answered` instead of hanging.
            box->reject();
        });
    }
};

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so one list spans the tests, while the fixture below is
    // renewed for each.
    FormList m_forms;
    std::unique_ptr<MainFormFixture> m_fixture;

private slots:
    void init()
    {
        // Qt Test calls init() before each test function and skips that function if a check in
        // here fails.
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup()
    {
        // Destroying the fixture here means the old one is gone before the next is built. The
        // assignment in init() alone would construct the new one first.
        m_fixture.reset();
    }

    void firstStartInEmptyFolder()
    {
        TMainForm form;
        QCOMPARE(m_fixture->errors, QStringList());
        QVERIFY(QFileInfo(QStringLiteral("Data/LinkData.mdb")).isFile());
        QCOMPARE(form.LinkCache.count(), 0);
        QVERIFY(form.ADOTable1.isOpen());
        QCOMPARE(form.ADOTable1.RowCount(), 0);
        QVERIFY(form.RightCorner);
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 50);
        QCOMPARE(form.Edit1->text(), QStringLiteral("No IE Open"));
        QCOMPARE(form.Edit2->text(), QStringLiteral("No FireFox Open"));
        // This test program carries no version block.
        QCOMPARE(form.LabelEffect2->text(), QStringLiteral("Ver  "));
        QVERIFY(form.windowTitle().startsWith(QStringLiteral("Purlnote    ")));
        QCOMPARE(form.centralWidget()->size(), QSize(415, 254));
    }

    void damagedDatabaseStopsStartUpAndStaysUntouched()
    {
        QDir().mkpath(QStringLiteral("Data"));
        {
            QFile file(QStringLiteral("Data/LinkData.mdb"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 34 bytes repeated 64 times make 2176 bytes of plain text. The enclosing scope closes
            // the file, so they are on disk before the hash is taken.
            file.write(QByteArray("this is not a database, just text\n").repeated(64));
        }
        const QByteArray before = fileHash(QStringLiteral("Data/LinkData.mdb"));

        TMainForm form;
        QCOMPARE(m_fixture->errors.size(), 1);
        QVERIFY(!m_fixture->errors.first().isEmpty());
        // The constructor returns normally even though the database could not be opened, so the
        // failure shows only in the error list and in what was left undone.
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.LinkCache.count(), 0);
        QVERIFY(!form.IEConnected);
        QVERIFY(form.Edit1->text().isEmpty()); // the browsers were never asked
        QCOMPARE(fileHash(QStringLiteral("Data/LinkData.mdb")), before);
    }

    void existingLinksFillTheCache()
    {
        {
            // This scope ends before the form is built, so the table and cache used for the set-up
            // are gone when the form opens the same file.
            LinkTable table;
            LinkCache cache;
            LinkStore::OpenLinkStore(table, cache);
            for (const char *link : {"http://b.example/", "http://a.example/", "http://b.example/"}) {
                table.BeginInsert();
                table.setFieldString(QStringLiteral("Link"), QString::fromLatin1(link));
                table.PostRow();
            }
        }
        TMainForm form;
        // Three rows give three entries: the repeated link is kept and the insertion order holds.
        // The lookup ignores case, so the upper-case address finds index 1.
        QCOMPARE(form.LinkCache.count(), 3);
        QCOMPARE(form.LinkCache.at(0), QStringLiteral("http://b.example/"));
        QCOMPARE(form.LinkCache.at(1), QStringLiteral("http://a.example/"));
        QCOMPARE(form.LinkCache.indexOf(QStringLiteral("HTTP://A.EXAMPLE/")), 1);
    }

    void closeHidesAndOffersShowMain()
    {
        TMainForm form;
        form.TrayAvailable = [] { return true; };
        // The tray answer was swapped after construction, so the rule has to be applied again for
        // the window flags to follow it.
        form.applyTrayRule();
        QVERIFY(form.windowFlags().testFlag(Qt::Tool)); // no task-bar button: the tray icon is the way back
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Hide1->text(), QStringLiteral("Hide Main"));

        // close() returns false because the form refuses the close event; the window is hidden
        // instead, and the timer goes on.
        QVERIFY(!form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(form.Hide1->text(), QStringLiteral("Show Main"));
        QVERIFY(form.Timer1->isActive());

        // File > Close does the same.
        form.Hide1->trigger();
        QVERIFY(form.isVisible());
        QCOMPARE(form.Hide1->text(), QStringLiteral("Hide Main"));
        form.Exit1->trigger();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.Hide1->text(), QStringLiteral("Show Main"));
    }

    void hideMainToggles()
    {
        TMainForm form;
        form.TrayAvailable = [] { return true; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Hide1->trigger();
        QVERIFY(!form.isVisible());
        // The caption names what the next trigger will do, so it reads "Show Main" while the
        // window is hidden.
        QCOMPARE(form.Hide1->text(), QStringLiteral("Show Main"));
        form.Hide1->trigger();
        QVERIFY(form.isVisible());
        QCOMPARE(form.Hide1->text(), QStringLiteral("Hide Main"));
    }

    void exitAnsweredNoKeepsRunning()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        BoxAnswer answer;
        answer.arm(QStringLiteral("&No"));
        form.Exit3->trigger();
        QVERIFY(answer.answered);
        QCOMPARE(answer.caption, QStringLiteral("Warning"));
        QCOMPARE(answer.text, QStringLiteral("Are you sure?"));
        QCOMPARE(answer.defaultButton, QStringLiteral("&Yes"));
        QVERIFY(form.isVisible());
        // Watching goes on at once, and a later close hides the window again without asking.
        QVERIFY(!form.ExitRequested);
        QVERIFY(form.Timer1->isActive());
        form.TrayAvailable = [] { return true; };
        QVERIFY(!form.close());
        QVERIFY(!form.isVisible());
    }

    // Without a system tray the tray menu cannot be reached: the window keeps a task-bar button
    // and a close minimises it; once a tray appears the usual rule is back.
    void closeWithoutTrayMinimises()
    {
        TMainForm form;
        bool tray = false;
        // The lambda reads the local variable by reference, so setting `tray` further down changes
        // the answer without installing a new function.
        form.TrayAvailable = [&tray] { return tray; };
        form.applyTrayRule();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowType(), Qt::Window);

        QVERIFY(!form.close());
        // A minimised window still counts as visible in Qt, so both states are checked. Minimising
        // goes through the window system and may take effect later, hence the polling.
        QVERIFY(form.isVisible());
        QTRY_VERIFY(form.isMinimized());
        QCOMPARE(form.Hide1->text(), QStringLiteral("Show Main"));
        form.Hide1->trigger();
        QTRY_VERIFY(!form.isMinimized());
        QVERIFY(form.isVisible());
        // "Hide Main" must not take the last way back either.
        form.Hide1->trigger();
        QCOMPARE(form.Hide1->text(), QStringLiteral("Show Main"));
        QVERIFY(form.isVisible());
        QTRY_VERIFY(form.isMinimized());
        form.Hide1->trigger();
        QTRY_VERIFY(!form.isMinimized());

        tray = true;
        // Qt hides a widget when its window flags are changed, so a window that was on the screen
        // must be shown again after the switch to Qt::Tool.
        form.applyTrayRule();
        QCOMPARE(form.windowType(), Qt::Tool);
        QVERIFY(form.isVisible()); // the change of window type keeps it on the screen
        QVERIFY(!form.close());
        QVERIFY(!form.isVisible());
    }

    // A fixed tool window: a resize asked from outside changes nothing.
    void fixedSize()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSize designed = form.size();
        // Equal minimum and maximum sizes are what pin the window: Qt clamps the request for 600
        // by 400 back to the designed size.
        QCOMPARE(form.minimumSize(), designed);
        QCOMPARE(form.maximumSize(), designed);
        form.resize(600, 400);
        QCOMPARE(form.size(), designed);
        QCOMPARE(form.centralWidget()->size(), QSize(415, 254));
    }

    // The "Links" menu ends with its separator N1, which stays on show.
    void linksMenuShowsTrailingSeparator()
    {
        TMainForm form;
        const QList<QAction *> items = form.Options1->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.last()->objectName(), QStringLiteral("N1"));
        QVERIFY(items.last()->isSeparator());
        // By default QMenu leaves a separator at the end of a menu out of its layout, and its
        // geometry is then empty. A non-empty rectangle therefore proves that N1 is drawn.
        QVERIFY(!form.Options1->actionGeometry(items.last()).isEmpty());
        QCOMPARE(form.Save1->actions().at(2)->objectName(), QStringLiteral("N3"));
    }

    void exitAnsweredYesCloses()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        BoxAnswer answer;
        answer.arm(QStringLiteral("&Yes"));
        form.Exit3->trigger();
        QVERIFY(answer.answered);
        QVERIFY(!form.isVisible());
    }

    void clearRadioButtons()
    {
        TMainForm form;
        form.RadioButton2->setChecked(true);
        QVERIFY(form.RadioButton2->isChecked());
        // An exclusive group does not let the user uncheck its checked button, so clearing both is
        // a special case that must not cost the group its exclusivity.
        form.ClearAutoTransfer1->trigger();
        QVERIFY(!form.RadioButton1->isChecked());
        QVERIFY(!form.RadioButton2->isChecked());
        // Still one group afterwards.
        form.RadioButton1->setChecked(true);
        form.RadioButton2->setChecked(true);
        // If exclusivity had been lost in the clearing, both buttons would now be checked.
        QVERIFY(!form.RadioButton1->isChecked());
    }

    void trayMenuInOrder()
    {
        TMainForm form;
        QStringList items;
        // Separators become "-", so one list comparison covers texts, order and grouping: 16
        // entries, 5 of them separators.
        for (QAction *action : form.RxPopupMenu1->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        const QStringList expected{"Trigger again", "Load From List", "-", "Disabled All", "Hide Main",
                                   "Clear Radio Buttons", "-", "Data Base", "Reconnect", "-", "Options", "-",
                                   "Help", "About", "-", "Exit"};
        QCOMPARE(items, expected);
        QVERIFY(form.Disabled1->isCheckable());
        QVERIFY(!form.Disabled1->isChecked());
    }

    void optionsAboutAndHelpFromBothMenus()
    {
        TMainForm form;
        // Each Options command opens a new dialog with the watcher stopped; closing it flips
        // the corner here and starts the watcher again.
        for (QAction *options : {form.Options6, form.Options7}) {
            // Read afresh in each pass, because the first pass flips it: starting from true, the
            // passes leave false and then true again.
            const bool corner = form.RightCorner;
            QString opened;
            bool watcherStopped = false;
            // Capturing locals by reference works because trigger() does not return until the
            // dialog has closed, and the dialog's event loop runs this lambda before that.
            QTimer::singleShot(0, &form, [&] {
                auto *dialog = qobject_cast<TOptionsForm *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                opened = dialog->windowTitle();
                watcherStopped = !form.Timer1->isActive();
                dialog->CheckBox2->setChecked(!corner);
                dialog->close();
            });
            options->trigger();
            QCOMPARE(opened, QStringLiteral("Options"));
            QVERIFY(watcherStopped);
            QVERIFY(form.Timer1->isActive());
            QCOMPARE(form.RightCorner, !corner);
        }
        for (QAction *about : {form.About1, form.About3}) {
            QString opened;
            QTimer::singleShot(0, &form, [&] {
                if (QWidget *box = QApplication::activeModalWidget()) {
                    opened = box->windowTitle();
                    box->close();
                }
            });
            about->trigger();
            QCOMPARE(opened, QStringLiteral("About"));
        }
        form.Help2->trigger();
        HelpWindow *viewer = form.HelpRouter1->viewer();
        QVERIFY(viewer && viewer->isVisible());
        viewer->close();
        form.Help4->trigger();
        // The same pointer after a close shows that closing only hides the viewer and that the
        // second Help command reuses it.
        QCOMPARE(form.HelpRouter1->viewer(), viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(m_fixture->errors, QStringList());
    }

    void secondCopyLeavesHiddenWindowHidden()
    {
        TMainForm form;
        // The form was never shown, so bringing it forward must not reveal it; a minimised window,
        // by contrast, is restored.
        form.BringForward();
        QVERIFY(!form.isVisible());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        form.BringForward();
        QTRY_VERIFY(!form.isMinimized());
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
