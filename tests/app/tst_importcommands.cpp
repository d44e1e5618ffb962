/*
 * Runs the main form's import and restore commands through their real dialogs, then compares the
 * table file, the form's cache and the errors the fixture collected. A menu command blocks while
 * its dialogs are up, so a test queues the answers first, triggers the action, and afterwards
 * checks the shared flags that tell whether the dialogs came. The helpers write small XML files
 * and read the table back from disk, so results are checked independently of the form's own view.
 */
#include "LinkFiles.h"
#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "app/MainForm.h"
#include "links/ImportSummary.h"
#include "store/LinkBackup.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString TableFile = QStringLiteral("Data/LinkData.mdb");

// Answers the next file dialog named `name` with `file`.
std::shared_ptr<bool> chooseFile(const char *name, const QString &file)
{
    // The lambda keeps `name` as a bare pointer until the dialog opens, so it must outlive this
    // call; the string literals passed here do.
    return whenModal<QFileDialog>([name, file](QFileDialog *dialog) {
        if (dialog->objectName() != QLatin1String(name)) {
            dialog->reject();
            return;
        }
        dialog->selectFile(file);
        // QFileDialog declares accept() protected, while it is public in QDialog; the cast gives
        // access and the virtual call still runs QFileDialog's own version.
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Reads the summary into `counts` and answers it: `choice` pressed, then Import, or Cancel.
std::shared_ptr<bool> answerSummary(QString &counts, QRadioButton *TImportSummary::*choice, bool import)
{
    // `counts` is held by reference and filled only when the summary opens, so the caller's string
    // must live until then.
    return whenModal<TImportSummary>([&counts, choice, import](TImportSummary *summary) {
        counts = summary->CountsLabel->text();
        (summary->*choice)->click();
        summary->Buttons->button(import ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

QString writeXml(const QString &name, const QByteArray &records)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The whole file name, extension included, becomes the root element: links.xml gives
    // <links.xml>...</links.xml>. The name must therefore be a valid XML name with no directory
    // part.
    file.write("<" + name.toUtf8() + ">" + records + "</" + name.toUtf8() + ">");
    return QFileInfo(file).absoluteFilePath();
}

QByteArray record(const char *link, const char *memo)
{
    // Both values go in unescaped, so they must not contain & or <.
    return QByteArray("<Records><Enscript>False</Enscript><Disable>False</Disable><Link>") + link + "</Link><MemoData>"
        + memo + "</MemoData><Comments>null</Comments><DateRegistered>01/02/2023 03:04:05</DateRegistered></Records>";
}

QStringList notesOf(const QString &path)
{
    QStringList notes;
    for (const QVariantList &row : linkFileRows(path))
        notes << row.at(LinkSchema::position("MemoData")).toString();
    return notes;
}

} // namespace

class TestImportCommands : public QObject
{
    Q_OBJECT

private:
    // Made before each test's form and dropped after that local form is gone, so it covers the
    // form's whole life.
    std::unique_ptr<MainFormFixture> m_fixture;

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup()
    {
        stopWaitingForModals();
        m_fixture.reset();
    }

    // Import Xml: the summary first, Cancel stores nothing; Import stores, and the cache, with
    // its site links, follows. The watcher keeps its timer throughout.
    void importXmlThroughTheMenu()
    {
        TMainForm form;
        QCOMPARE(m_fixture->errors, QStringList());
        addLinkRows(TableFile, {{"http://mine.example/", "mine", ""}});
        form.TableChanges.followFile();
        // The first record matches the stored link except for the case of its host and carries
        // another note; the second is new. That gives the one changed and one added link expected
        // in the counts.
        const QString xml = writeXml(QStringLiteral("links.xml"),
                                     record("HTTP://MINE.example/", "theirs") + record("http://site.example/*", "site"));
        const QList<QVariantList> before = linkFileRows(TableFile);

        QString counts;
        bool timerRan = false;
        auto chosen = chooseFile("ImportDialog", xml);
        // A choice is pressed before Cancel, so the unchanged rows below show that choosing alone
        // writes nothing.
        auto summarised = answerSummary(counts, &TImportSummary::TakeTheirs, false);
        form.ImportXml1->trigger();
        QVERIFY(*chosen && *summarised);
        QCOMPARE(m_fixture->errors, QStringList());
        QVERIFY2(counts.contains(QLatin1String("to be added: 1")) && counts.contains(QLatin1String("another note or comment: 1")),
                 qPrintable(counts));
        QCOMPARE(linkFileRows(TableFile), before);

        chosen = chooseFile("ImportDialog", xml);
        summarised = whenModal<TImportSummary>([&](TImportSummary *summary) {
            // Read while the summary is still open, as the state after the command returns would
            // not show whether the timer had kept running meanwhile.
            timerRan = form.Timer1->isActive();
            summary->TakeTheirs->click();
            summary->Buttons->button(QDialogButtonBox::Ok)->click();
        });
        form.ImportXml1->trigger();
        QVERIFY(*chosen && *summarised);
        QCOMPARE(m_fixture->errors, QStringList());
        QVERIFY(timerRan);
        // The imported note replaces "mine" in its existing row and the new link follows it, so
        // there are two rows, not three.
        QCOMPARE(notesOf(TableFile), (QStringList{"theirs", "site"}));
        QCOMPARE(form.ADOTable1.RowCount(), 2);
        QCOMPARE(form.LinkCache.count(), 2);
        QVERIFY(form.LinkCache.match(QStringLiteral("http://site.example/a/page")).site);
    }

    // A foreign file is refused by name; a backup replaces the table after two answers, the
    // old one kept beside it.
    void restoreBackUp()
    {
        TMainForm form;
        addLinkRows(TableFile, {{"http://now.example/", "now", ""}});
        form.TableChanges.followFile();
        QVERIFY(QDir().mkdir(QStringLiteral("backup")));
        const QString backup = QFileInfo(QStringLiteral("backup/LinkData.mdb")).absoluteFilePath();
        makeLinkFile(backup);
        addLinkRows(backup, {{"http://then.example/", "then", ""}, {"http://also.example/", "also", ""}});
        const QString foreign = writeXml(QStringLiteral("links.xml"), record("http://a.example/", "a"));
        const QList<QVariantList> before = linkFileRows(TableFile);

        auto chosen = chooseFile("RestoreDialog", foreign);
        form.Restore1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(m_fixture->errors.size(), 1);
        QVERIFY(m_fixture->errors.first().contains(foreign));
        QCOMPARE(linkFileRows(TableFile), before);

        chosen = chooseFile("RestoreDialog", backup);
        // The button is found by role, not caption. The second answer is queued only after that
        // click, so it cannot be used up by this first box.
        auto replaced = whenModal<QMessageBox>([](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    button->click();
            }
            // The confirmation that follows.
            whenModal<QMessageBox>([](QMessageBox *confirm) { confirm->button(QMessageBox::Yes)->click(); });
        });
        form.Restore1->trigger();
        QVERIFY(*chosen && *replaced);
        // Still the one error from the refused XML file: the successful restore added none.
        QCOMPARE(m_fixture->errors.size(), 1);
        QCOMPARE(linkFileRows(TableFile), linkFileRows(backup));
        QCOMPARE(linkFileRows(TableFile + QLatin1String(LinkBackup::BeforeRestoreSuffix)), before);
        QCOMPARE(form.LinkCache.count(), 2);
        // Positions count from zero, so the backup's second row is at 1, which shows the cache was
        // reloaded in file order.
        QCOMPARE(form.LinkCache.indexOf(QStringLiteral("http://also.example/")), 1);
    }

    // purlnote --import hands the file to the running copy, which shows the summary there.
    void importRequested()
    {
        TMainForm form;
        form.show();
        const QString xml = writeXml(QStringLiteral("sent.xml"), record("http://sent.example/", "sent"));
        QString counts;
        auto summarised = answerSummary(counts, &TImportSummary::KeepMine, true);
        form.LinkRequested(LinkRequest::importOf(xml));
        // Unlike the menu commands, the request is not assumed to have shown its summary by the
        // time it returns, so the flag and then the cache are polled before the file is read.
        QTRY_VERIFY(*summarised);
        QTRY_COMPARE(form.LinkCache.count(), 1);
        QCOMPARE(notesOf(TableFile), QStringList{"sent"});
        QCOMPARE(m_fixture->errors, QStringList());
    }
};

QTEST_MAIN(TestImportCommands)
#include "tst_importcommands.moc"
