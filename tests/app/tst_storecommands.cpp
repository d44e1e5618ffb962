/*
 * Runs the main form's export and backup commands through their actions and dialogs, then checks
 * the files left on disk and the messages gathered in the fixture's errors. Triggering an action
 * does not return until its dialogs are done, so their answers are armed beforehand: DialogAnswer
 * takes the file dialogs, whenModal the progress and message boxes. Each test works on its own
 * fixture in the current folder, with the table in Data/LinkData.mdb. Tests that need many rows
 * write them straight into that file over a second connection, and the same way serves to read
 * back what was stored.
 */
#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "TableRows.h"
#include "app/MainForm.h"
#include "store/SqliteDatabase.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Answers the next modal dialog named `name` with `answer` and records whether it came.
struct DialogAnswer
{
    // Stays false when no modal dialog, or one of another name, was up as the timer fired; tests
    // check it after the command returns.
    bool seen = false;
    bool otherBoxLeft = false;

    // The shot fires on the first turn of an event loop, which is meant to be the one the dialog
    // runs. Arm it straight before the trigger: a loop run in between would spend it on no dialog.
    // The lambda holds this, so the object has to outlive that turn.
    void arm(const char *name, std::function<void(QFileDialog &)> answer)
    {
        QTimer::singleShot(0, [this, name, answer] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->objectName() != QLatin1String(name)) {
                // Closing the wrong box ends its loop, so the command returns and the test can
                // report seen as false.
                if (QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            seen = true;
            // A question the answer brings up (an overwrite question) runs its own loop inside
            // the answer: it is closed and noted there; without one the check never runs.
            QTimer question;
            question.setSingleShot(true);
            // The timer is local to this lambda, so when the answer returns without having run a
            // loop it is destroyed unfired and cannot close a window that opens later.
            QObject::connect(&question, &QTimer::timeout, [this] {
                if (QWidget *left = QApplication::activeModalWidget()) {
                    otherBoxLeft = true;
                    left->close();
                }
            });
            question.start(0);
            answer(*dialog);
            // An answer cut short by a failed check leaves it open: close it so the test goes on.
            if (dialog->isVisible())
                dialog->reject();
        });
    }
};

void addRow(LinkTable &table, const QString &link, const QString &memo)
{
    table.BeginInsert();
    table.setFieldString(QStringLiteral("Link"), link);
    table.setFieldString(QStringLiteral("MemoData"), memo);
    table.setFieldBool(QStringLiteral("Enscript"), false);
    // Disable has to hold a value: an export stops with an error at a row where it is NULL, as
    // exportRunsBesideTheWatcher shows.
    table.setFieldBool(QStringLiteral("Disable"), false);
    table.setFieldDateTime(QStringLiteral("DateRegistered"), QDateTime::currentDateTime());
    table.PostRow();
    table.RereadRows();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every row of a database file, every column, as the engine reads it.
QList<QVariantList> rowsOf(const QString &path)
{
    // A connection apart from the form's, so the rows come from what the file holds and not from
    // the form's table object.
    SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
    return tableRows(db);
}

} // namespace

class TestStoreCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainFormFixture> m_fixture;

private slots:
    void init()
    {
        // A failed check in init() keeps the test function from running, so the tests use
        // m_fixture without looking at it first.
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup()
    {
        m_fixture.reset();
    }

    // The table is opened below the working folder, not the program's folder, and the dialogs
    // may leave yet another folder current: both commands still take the file that is open.
    void exportAndBackUpTheOpenFile()
    {
        // Kept as an absolute path, because the save dialog's answer below changes the current
        // folder.
        const QString work = QDir::currentPath();
        QVERIFY(work != QCoreApplication::applicationDirPath());
        TMainForm form;
        QCOMPARE(m_fixture->errors, QStringList());
        addRow(form.ADOTable1, QStringLiteral("http://a.example/"), QStringLiteral("first"));
        addRow(form.ADOTable1, QStringLiteral("http://b.example/"), QStringLiteral("second"));
        QVERIFY(form.Save2->isEnabled());
        QVERIFY(form.BackUp1->isEnabled());
        QVERIFY(QDir().mkdir(QStringLiteral("out")));
        QVERIFY(QDir().mkdir(QStringLiteral("backups")));
        QVERIFY(QDir().mkdir(QStringLiteral("elsewhere")));
        const QString exportFile = work + QStringLiteral("/out/links.xml");
        {
            QFile previous(exportFile);
            QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("previous") == 8);
        }

        DialogAnswer save;
        save.arm("SaveDialog1", [&](QFileDialog &dialog) {
            QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(dialog.nameFilters(), QStringList({ "Xml (*.xml)", "Any File (*)" }));
            QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Xml (*.xml)"));
            QCOMPARE(dialog.defaultSuffix(), QStringLiteral("xml"));
            QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
            QVERIFY(dialog.isSizeGripEnabled());
            QVERIFY(form.Timer1->isActive());  // the watcher goes on meanwhile
            // From here a path taken relative to the current folder would lead into elsewhere, the
            // backup's source and target included; a later check looks there for a stray copy.
            QDir::setCurrent(work + QStringLiteral("/elsewhere"));
            // Typed without its suffix, over an existing file.
            dialog.selectFile(work + QStringLiteral("/out/links"));
            // QFileDialog overrides accept() as protected, while QDialog has it public. The call
            // is virtual, so the file dialog's own handling of the typed name and the default
            // suffix still runs.
            static_cast<QDialog &>(dialog).accept();
        });
        form.Save2->trigger();
        QVERIFY(save.seen);
        // The dialog was told not to confirm an overwrite; this shows that nothing else asked
        // during the answer either.
        QVERIFY(!save.otherBoxLeft);
        QCOMPARE(m_fixture->errors, QStringList());
        const QByteArray document = bytesOf(exportFile);
        // The root element bears the file's name, suffix included, which is why
        // failuresShownCancelSilent can provoke an error by a name alone.
        QVERIFY2(document.startsWith("<links.xml><Records><ID>1</ID>"), document.left(80).constData());
        QCOMPARE(document.count("<Records>"), 2);
        QVERIFY(document.contains("<MemoData>second</MemoData>"));

        DialogAnswer backUp;
        backUp.arm("JvSelectDirectory1", [&](QFileDialog &dialog) {
            QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
            QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));  // a new folder can be made
            dialog.setDirectory(work + QStringLiteral("/backups"));
            static_cast<QDialog &>(dialog).accept();
        });
        form.BackUp1->trigger();
        QVERIFY(backUp.seen);
        QCOMPARE(m_fixture->errors, QStringList());
        const QList<QVariantList> stored = rowsOf(work + QStringLiteral("/Data/LinkData.mdb"));
        QCOMPARE(stored.size(), 2);
        QCOMPARE(rowsOf(work + QStringLiteral("/backups/LinkData.mdb")), stored);
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/elsewhere/LinkData.mdb")));
        QDir::setCurrent(work);
    }

    // The export runs behind its progress dialog while the watcher goes on ticking; Cancel
    // leaves the earlier file, and a failure on the worker shows in the error box.
    void exportRunsBesideTheWatcher()
    {
        const QString work = QDir::currentPath();
        TMainForm form;
        QCOMPARE(m_fixture->errors, QStringList());
        // Large enough that the export outlasts several timer ticks, which the checks on ticks and
        // progress values depend on; row 200000, spoilt at the end, must exist as well.
        constexpr int Rows = 300000;
        {
            SqliteDatabase db(work + QStringLiteral("/Data/LinkData.mdb"), SqliteDatabase::OpenMode::ExistingFile);
            // i runs from 1 to Rows, so i = 2 gives the row with note 2 that is edited further
            // down.
            db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
                    + QByteArray::number(Rows) + ") INSERT INTO LinkTable (Link, MemoData, Enscript, Disable) "
                    "SELECT 'http://' || i || '.example/', 'note ' || i, 0, 0 FROM n");
        }
        QVERIFY(QDir().mkdir(QStringLiteral("out")));
        const QString exportFile = work + QStringLiteral("/out/links.xml");
        {
            QFile previous(exportFile);
            QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("previous") == 8);
        }
        // It ticks as it does while a browser is connected.
        form.Timer1->setNeeded(true);
        int ticks = 0;
        connect(form.Timer1, &SwitchedTimer::timeout, this, [&ticks] { ++ticks; });
        // One whole export to exportFile, with act run on the progress dialog. True means that
        // both dialogs came, not that the export succeeded: the callers check errors and the file.
        // ticks starts again from 0 just before the trigger, so it counts this run alone, and
        // stopWaitingForModals ends a wait for a progress dialog that did not come.
        const auto exportOnce = [&](std::function<void(QProgressDialog *)> act) {
            DialogAnswer save;
            save.arm("SaveDialog1", [&](QFileDialog &dialog) {
                dialog.selectFile(exportFile);
                static_cast<QDialog &>(dialog).accept();
            });
            const std::shared_ptr<bool> shown = whenModal<QProgressDialog>(act);
            ticks = 0;
            form.Save2->trigger();
            stopWaitingForModals();
            return save.seen && *shown;
        };
        // Hidden files are listed too in the comparisons below, so a partial file left beside the
        // export would show.
        const QStringList onlyTheExport { QStringLiteral("links.xml") };

        QVERIFY(exportOnce([](QProgressDialog *dialog) {
            if (auto *cancel = dialog->findChild<QPushButton *>())
                cancel->click();
        }));
        QCOMPARE(m_fixture->errors, QStringList());
        QCOMPARE(bytesOf(exportFile), QByteArray("previous"));
        QCOMPARE(QDir(work + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden), onlyTheExport);

        QString shownText;
        int shownMaximum = -1;
        QVERIFY(exportOnce([&](QProgressDialog *dialog) {
            // The timer is the dialog's child and goes with it, so the last values seen remain.
            // Its lambda copies dialog because the parameter is gone once act returns; the test's
            // own variables can be referred to, as exportOnce is still blocked in the trigger.
            auto *look = new QTimer(dialog);
            connect(look, &QTimer::timeout, dialog, [&, dialog] {
                shownMaximum = dialog->maximum();
                shownText = dialog->labelText();
            });
            look->start(5);
        }));
        QCOMPARE(m_fixture->errors, QStringList());
        QCOMPARE(bytesOf(exportFile).count("<Records>"), Rows);
        QVERIFY2(shownText.contains(QStringLiteral("of %1").arg(Rows)), qPrintable(shownText));
        QCOMPARE(shownMaximum, Rows);
        QVERIFY2(ticks > 1, qPrintable(QString::number(ticks)));
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(QDir(work + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden), onlyTheExport);

        // NEW, EDIT and DELETE through the main window's table, the link manager's, while the
        // export reads: each is stored at once, and the export keeps the state it started from.
        QString writeError;
        bool written = false;
        QList<int> valuesAfterWrites;
        QVERIFY(exportOnce([&](QProgressDialog *dialog) {
            auto *look = new QTimer(dialog);
            connect(look, &QTimer::timeout, dialog, [&, dialog] {
                // The total shows once the export has begun its read.
                if (dialog->maximum() == 0 || dialog->value() >= dialog->maximum())
                    return;
                if (written) {
                    if (!valuesAfterWrites.contains(dialog->value()))
                        valuesAfterWrites << dialog->value();
                    return;
                }
                // Set before the writes, so that one that throws or fails its check is not tried
                // again at the next tick.
                written = true;
                // An exception must not pass through Qt's event loop, which does not support that;
                // its text is kept for the check after the export.
                try {
                    addRow(form.ADOTable1, QStringLiteral("http://new.example/"), QStringLiteral("added meanwhile"));
                    QVERIFY(form.ADOTable1.LocateLink(QStringLiteral("http://2.example/")));
                    form.ADOTable1.BeginEdit();
                    form.ADOTable1.setFieldString(QStringLiteral("MemoData"), QStringLiteral("edited meanwhile"));
                    form.ADOTable1.PostRow();
                    QVERIFY(form.ADOTable1.LocateLink(QStringLiteral("http://%1.example/").arg(Rows)));
                    form.ADOTable1.DeleteRow();
                } catch (const std::exception &error) {
                    writeError = QString::fromUtf8(error.what());
                }
            });
            look->start(1);
        }));
        QVERIFY(written);
        QVERIFY2(writeError.isEmpty(), qPrintable(writeError));
        QCOMPARE(m_fixture->errors, QStringList());
        // The first count shown after the writes may have been sent before them; the second
        // was not: the export was still reading.
        QVERIFY2(valuesAfterWrites.size() >= 2, qPrintable(QString::number(valuesAfterWrites.size())));
        const QByteArray during = bytesOf(exportFile);
        QCOMPARE(during.count("<Records>"), Rows);
        QVERIFY(during.contains(QStringLiteral("<Link>http://%1.example/</Link>").arg(Rows).toUtf8()));
        QVERIFY(during.contains("<Link>http://2.example/</Link><MemoData>note 2</MemoData>"));
        QVERIFY(!during.contains("meanwhile"));
        QCOMPARE(form.ADOTable1.RowCount(), Rows);
        const QList<QVariantList> stored = rowsOf(work + QStringLiteral("/Data/LinkData.mdb"));
        QCOMPARE(stored.size(), Rows);
        QCOMPARE(stored.at(1).at(LinkSchema::position("MemoData")).toString(), QStringLiteral("edited meanwhile"));
        // Index 299998 holds row 299999 and is followed directly by the new row, as row 300000 is
        // gone.
        QCOMPARE(stored.at(Rows - 2).at(LinkSchema::LinkColumn).toString(), QStringLiteral("http://%1.example/").arg(Rows - 1));
        QCOMPARE(stored.last().at(LinkSchema::LinkColumn).toString(), QStringLiteral("http://new.example/"));

        const QByteArray whole = bytesOf(exportFile);
        {
            SqliteDatabase db(work + QStringLiteral("/Data/LinkData.mdb"), SqliteDatabase::OpenMode::ExistingFile);
            // The NULL sits two thirds of the way through, so the worker fails in the middle of
            // its read, and exportFile must still equal whole.
            db.exec("UPDATE LinkTable SET Disable = NULL WHERE ID = 200000");
        }
        QVERIFY(exportOnce([](QProgressDialog *) {}));
        QCOMPARE(m_fixture->errors.size(), 1);
        QVERIFY2(m_fixture->errors.at(0).contains(QStringLiteral("row 200000: Disable holds no value"))
                     && m_fixture->errors.at(0).contains(exportFile),
                 qPrintable(m_fixture->errors.at(0)));
        QCOMPARE(bytesOf(exportFile), whole);
        QCOMPARE(QDir(work + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden), onlyTheExport);
    }

    // Cancel as the export ends. While its last row is written, the earlier file stays; once
    // the new file has begun to take its place, a box says that the export was complete. The
    // dialog never closes as if cancelled over a replaced file.
    void cancelAsTheExportEnds_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("while the last row is written") << false;
        QTest::newRow("once the file is replaced") << true;
    }

    void cancelAsTheExportEnds()
    {
        QFETCH(bool, late);
        const QString work = QDir::currentPath();
        TMainForm form;
        QCOMPARE(m_fixture->errors, QStringList());
        {
            // Fewer rows than come between two progress reports, with long texts: after the
            // first report, every row is the export's last part.
            SqliteDatabase db(work + QStringLiteral("/Data/LinkData.mdb"), SqliteDatabase::OpenMode::ExistingFile);
            // hex() writes two digits a byte, so a row holds 250 and 150 characters of text, and
            // 4095 rows about 1.6 million.
            db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4095) "
                    "INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable) "
                    "SELECT 'http://' || i || '.example/', hex(zeroblob(125)), hex(zeroblob(75)), 0, 0 FROM n");
        }
        QVERIFY(QDir().mkdir(QStringLiteral("out")));
        const QString exportFile = work + QStringLiteral("/out/links.xml");
        const QByteArray previous("previous");
        {
            QFile file(exportFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(previous) == previous.size());
        }
        DialogAnswer save;
        save.arm("SaveDialog1", [&](QFileDialog &dialog) {
            dialog.selectFile(exportFile);
            static_cast<QDialog &>(dialog).accept();
        });
        QString boxName;
        QString boxText;
        // Waits alongside the watcher for the progress dialog; in the early case no box is
        // expected, and stopWaitingForModals ends the wait. Name and text are copied while the box
        // still exists, and accept() lets the trigger return.
        const std::shared_ptr<bool> boxShown = whenModal<QMessageBox>([&](QMessageBox *box) {
            boxName = box->objectName();
            boxText = box->text();
            box->accept();
        });
        bool replacedInTime = false;
        const std::shared_ptr<bool> shown = whenModal<QProgressDialog>([&](QProgressDialog *dialog) {
            // Once the total shows, the export has passed its first report.
            QElapsedTimer counted;
            // The total arrives through the event loop, so it has to be run here; the 60 seconds
            // keep an export that does not report from hanging the test.
            counted.start();
            while (dialog->maximum() == 0 && counted.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (late) {
                // The user-interface thread held up, as on a busy desktop, until the new file
                // stands in the old one's place.
                QElapsedTimer waited;
                waited.start();
                // No events are handled here, so whatever the worker has sent about its end is
                // still queued when Cancel is clicked. The 8 bytes of the earlier file cannot
                // match the size of the export, and a new QFileInfo each time reads the size
                // afresh.
                while (QFileInfo(exportFile).size() == previous.size() && waited.elapsed() < 60000)
                    QThread::msleep(5);
                // Tells a replaced file from a wait that ran out, which would make the late case
                // prove nothing.
                replacedInTime = QFileInfo(exportFile).size() != previous.size();
            }
            if (auto *cancel = dialog->findChild<QPushButton *>())
                cancel->click();
        }, 1);
        form.Save2->trigger();
        stopWaitingForModals();
        QVERIFY(save.seen && *shown);
        QCOMPARE(m_fixture->errors, QStringList());
        if (late) {
            QVERIFY(replacedInTime);
            QVERIFY(*boxShown);
            QCOMPARE(boxName, QStringLiteral("ExportComplete"));
            QVERIFY2(boxText.contains(QStringLiteral("already complete")) && boxText.contains(exportFile),
                     qPrintable(boxText));
            QVERIFY(bytesOf(exportFile).startsWith("<links.xml><Records><ID>1</ID>"));
        } else {
            QVERIFY2(!*boxShown, qPrintable(boxText));
            QCOMPARE(bytesOf(exportFile), previous);
        }
        QCOMPARE(QDir(work + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden), QStringList { "links.xml" });
    }

    // Which file the engine refused, in full, beside the engine's own words.
    void startUpErrorNamesTheFile()
    {
        // Folder and file are made before the form, which opens the table in its constructor: the
        // error is there as soon as the form is.
        QVERIFY(QDir().mkdir(QStringLiteral("Data")));
        QFile damaged(QStringLiteral("Data/LinkData.mdb"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // 2200 bytes of text, longer than SQLite's 100-byte header, so the engine finds a header
        // of the wrong kind rather than a file cut short.
        damaged.write(QByteArray("not a database at all\n").repeated(100));
        damaged.close();
        const QString file = QDir::current().absoluteFilePath(QStringLiteral("Data/LinkData.mdb"));

        TMainForm form;
        QCOMPARE(m_fixture->errors.size(), 1);
        QVERIFY2(m_fixture->errors.at(0).contains(file) && m_fixture->errors.at(0).contains("file is not a database"),
                 qPrintable(m_fixture->errors.at(0)));
    }

    // errors counts up through three steps: 1 after an export name that is refused, 2 after a
    // backup folder that is refused, and still 2 once both dialogs have been cancelled.
    void failuresShownCancelSilent()
    {
        const QString work = QDir::currentPath();
        TMainForm form;
        addRow(form.ADOTable1, QStringLiteral("http://a.example/"), QStringLiteral("first"));

        DialogAnswer refusedName;
        refusedName.arm("SaveDialog1", [&](QFileDialog &dialog) {
            // The name becomes the root element, and XML names allow no space.
            dialog.selectFile(work + QStringLiteral("/my links.xml"));
            static_cast<QDialog &>(dialog).accept();
        });
        form.Save2->trigger();
        QVERIFY(refusedName.seen);
        QCOMPARE(m_fixture->errors.size(), 1);
        QVERIFY(m_fixture->errors.at(0).contains(work + QStringLiteral("/my links.xml")));
        QVERIFY(m_fixture->errors.at(0).contains(QStringLiteral("not a valid XML element name")));
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/my links.xml")));

        DialogAnswer ownFolder;
        ownFolder.arm("JvSelectDirectory1", [&](QFileDialog &dialog) {
            // The open table lies one level down, in Data; the working folder itself is refused as
            // a target, and no file may appear there.
            dialog.setDirectory(work);
            static_cast<QDialog &>(dialog).accept();
        });
        form.BackUp1->trigger();
        QVERIFY(ownFolder.seen);
        QCOMPARE(m_fixture->errors.size(), 2);
        QVERIFY(m_fixture->errors.at(1).contains(work + QStringLiteral("/LinkData.mdb")));
        QVERIFY(m_fixture->errors.at(1).contains(QStringLiteral("holds a link table of its own")));
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/LinkData.mdb")));

        // Taken after both failures, so that the listing at the end shows what the cancelled
        // dialogs alone changed: nothing.
        const QStringList before = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const char *name : { "SaveDialog1", "JvSelectDirectory1" }) {
            DialogAnswer cancel;
            cancel.arm(name, [](QFileDialog &dialog) { dialog.reject(); });
            (QLatin1String(name) == QLatin1String("SaveDialog1") ? form.Save2 : form.BackUp1)->trigger();
            QVERIFY(cancel.seen);
        }
        QCOMPARE(m_fixture->errors.size(), 2);
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
};

QTEST_MAIN(TestStoreCommands)
#include "tst_storecommands.moc"
