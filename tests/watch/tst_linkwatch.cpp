#include "fakebrowser_helper.h"

#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/ListRecords.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "store/SqliteDatabase.h"
#include "ui/FormList.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

constexpr char NewPage[] = "http://127.0.0.1/new";

// One tick with Timer1 stopped, its answers taken up however late they come.
bool tickByHand(TMainForm &form)
{
    form.Watcher.setTimer(nullptr);
    form.Timer1Timer();
    const bool settled = QTest::qWaitFor([&] { return !form.Watcher.isAsking(true); });
    form.Watcher.setTimer(form.Timer1);
    return settled;
}

} // namespace

// The link windows as the main window's commands open them, with the watcher around them.
class TestLinkWatch : public QObject
{
    Q_OBJECT

private:
    FormList m_forms;

private slots:
    void cleanup() { stopWaitingForModals(); }

    // The watcher is paused while the link manager is open and finds a link added there on its
    // first tick after the manager closes.
    void newLinkSeenOnFirstTickAfterManager()
    {
        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QLatin1String(NewPage));
        TMainForm form;
        QVERIFY(form.Timer1->isActive());
        form.Timer1->stop();
        QVERIFY(tickByHand(form));
        QCOMPARE(form.Edit1->text(), QLatin1String(NewPage));
        QVERIFY(!form.IENote);
        form.RadioButton1->setChecked(true);
        form.Timer1->start();

        bool pausedWhileOpen = false;
        QString offered;
        auto manager = whenModal<TTextInputForm>([&](TTextInputForm *m) {
            pausedWhileOpen = !form.Timer1->isActive();
            whenModal<TEditLnk>([&](TEditLnk *e) {
                offered = e->edText->text();
                e->Memo1->setPlainText(QStringLiteral("fresh note"));
                e->Comments->setText(QStringLiteral("fresh comment"));
                e->Button1->click();
            });
            m->NEWtoolbarClick();
            pausedWhileOpen = pausedWhileOpen && !form.Timer1->isActive();
            m->reject();
        });
        form.DataBase1->trigger();
        QVERIFY(*manager);
        QVERIFY(pausedWhileOpen);
        QCOMPARE(offered, QLatin1String(NewPage));
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.LinkCache.indexOf(QLatin1String(NewPage)), 0);

        form.Timer1->stop();
        QVERIFY(tickByHand(form));
        QVERIFY(form.IENote);
        QVERIFY(form.IENote->isVisible());
        QCOMPARE(form.IENote->memoOne->toPlainText(), QStringLiteral("fresh note"));
        QCOMPARE(form.IENote->Edit1->text(), QStringLiteral("fresh comment"));
        QCOMPARE(fixture.errors, QStringList());
    }

    // A link another program adds to the file pops its note without the link manager: as soon as
    // the browser moves to its address, within a moment on the one it stays on.
    void linksAnotherProgramAddedPopTheirNotes()
    {
        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QLatin1String(NewPage));
        TMainForm form;
        form.Timer1->stop();
        QVERIFY(tickByHand(form));
        QVERIFY(!form.IENote);

        SqliteDatabase other(QDir::current().absoluteFilePath(QStringLiteral("Data/LinkData.mdb")),
                             SqliteDatabase::OpenMode::ExistingFile);
        const auto addLink = [&](const char *link, const char *memo) {
            other.exec(QByteArray("INSERT INTO LinkTable (Link, MemoData, Enscript, Disable) VALUES ('") + link
                       + "', '" + memo + "', 0, 0)");
        };
        addLink("http://127.0.0.1/moved", "where it moved");
        ie.setPage(QStringLiteral("http://127.0.0.1/moved"));
        // The move's own tick hides the note it opened, as for any link; the next shows it.
        QVERIFY(tickByHand(form));
        QVERIFY(tickByHand(form));
        QVERIFY(form.IENote && form.IENote->isVisible());
        QCOMPARE(form.IENote->memoOne->toPlainText(), QStringLiteral("where it moved"));

        ie.setPage(QLatin1String(NewPage));
        QVERIFY(tickByHand(form));
        addLink(NewPage, "where it stays");
        QVERIFY(QTest::qWaitFor([&] {
            return tickByHand(form) && form.IENote && form.IENote->isVisible()
                   && form.IENote->memoOne->toPlainText() == QStringLiteral("where it stays");
        }, 5000));
        QCOMPARE(form.LinkCache.count(), 2);
        QCOMPARE(fixture.errors, QStringList());
    }

    // "Load From List" of the tray menu and "Load From List " of a note window open the record
    // list, which leaves the watcher running.
    void recordListFromBothMenus()
    {
        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        TMainForm form;
        QVERIFY(form.DataBase->isEnabled());
        QVERIFY(form.DataBase1->isEnabled());
        QVERIFY(form.LoadList1->isEnabled());
        auto *note = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
        for (QAction *item : {form.LoadList1, note->LoadList1}) {
            bool watching = false;
            auto list = whenModal<TListForm>([&](TListForm *l) {
                watching = form.Timer1->isActive();
                l->reject();
            });
            item->trigger();
            QVERIFY2(*list, qPrintable(item->text()));
            QVERIFY(watching);
        }
        note->Release();
        QCOMPARE(fixture.errors, QStringList());
    }
};

QTEST_MAIN(TestLinkWatch)
#include "tst_linkwatch.moc"
