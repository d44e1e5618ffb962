#include "ModalDriver.h"

#include "links/EditLink.h"
#include "links/LinkListModel.h"
#include "links/ListRecords.h"
#include "links/NetscapeSplitter.h"
#include "links/RecordListModel.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "platform/LinkRequest.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"
#include "store/SqliteStatement.h"
#include "ui/ErrorBox.h"
#include "ui/FormList.h"
#include "ui/StayOnTop.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTableView>
#include <QTreeView>
#include <QWindow>

#include <memory>

namespace {

struct Row
{
    QString link;
    QString note;
    QString comments;
    bool disable = false;
    bool enscript = false;
};

// What the manager's list, the cache and the table hold, row by row, to compare them at once.
struct Holdings
{
    // Rows as describe() writes them, in the order the list shows them, so a filter shortens this
    // member but not the other two.
    QStringList list;
    // Links alone, one for each cache entry; position i is expected to belong to row i of the
    // table.
    QStringList cache;
    // Rows read back from the file, written in the same form as the list so the two can be
    // compared as text.
    QStringList table;
    // Compares the three lists element by element, so a right set of rows in the wrong order
    // counts as a difference.
    bool operator==(const Holdings &) const = default;
};

// QCOMPARE finds this overload through the argument's namespace and prints its result when two
// Holdings differ. The caller frees the returned array, which is why it comes from
// QTest::toString.
char *toString(const Holdings &h)
{
    // The three texts go into one arg() call, which replaces all places in one pass; with chained
    // calls a "%2" inside a stored link would be taken for a place to fill.
    return QTest::toString(QStringLiteral("list %1 | cache %2 | table %3")
                               .arg(h.list.join(u','), h.cache.join(u','), h.table.join(u',')));
}

QString describe(const LinkListRow &r)
{
    return QStringList{r.caption, r.note, r.notes, r.disab, r.ensc}.join(u'/');
}

} // namespace

class TestLinkWindows : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, unlike the members that init() makes anew, and goes last
    // of the members because it is declared first.
    FormList m_forms;
    // Holds the database file. It is the current directory while a test runs, so it can be removed
    // only after the table is closed and the old directory is restored.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    // Texts the error box would have shown, collected by the presenter set in init(). Tests end by
    // comparing it with an empty list, so one that expects an error has to check and clear it
    // first.
    QStringList m_errors;
    std::unique_ptr<LinkTable> m_table;
    std::unique_ptr<LinkCache> m_cache;
    std::unique_ptr<LinkChanges> m_changes;
    std::unique_ptr<QWidget> m_main;   // stands in for the main window's controls
    // This pointer and the four after it belong to m_main as child objects. They dangle once
    // cleanup() has reset m_main and are valid again after the next init().
    QTimer *m_timer = nullptr;
    QRadioButton *m_radio1 = nullptr;
    QRadioButton *m_radio2 = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QLineEdit *m_edit2 = nullptr;

    // Dereferences the members, so it may be called only between init() and cleanup(), and
    // whatever is built from it has to be gone before cleanup() destroys them.
    LinkWindowsContext context()
    {
        return {*m_table, *m_cache, *m_changes, m_timer, m_radio1, m_radio2, m_edit1, m_edit2};
    }

    // Writes rows straight to the table and the cache, past the change layer under test. Call it
    // before openManager(), so that the form finds the rows when it is built.
    void addRows(const QList<Row> &rows)
    {
        for (const Row &row : rows) {
            // BeginInsert() opens a new row, the field setters fill it and PostRow() stores it, so
            // the setters have to stand between the two.
            m_table->BeginInsert();
            m_table->setFieldString(QStringLiteral("Link"), row.link);
            m_table->setFieldString(QStringLiteral("MemoData"), row.note);
            m_table->setFieldString(QStringLiteral("Comments"), row.comments);
            m_table->setFieldBool(QStringLiteral("Disable"), row.disable);
            m_table->setFieldBool(QStringLiteral("Enscript"), row.enscript);
            m_table->PostRow();
            // Writing through the table alone does not touch the cache, so the link is added here
            // in the same order; otherwise the cache would be out of step before the test begins.
            m_cache->append(row.link);
        }
    }

    std::unique_ptr<TTextInputForm> openManager()
    {
        auto form = std::make_unique<TTextInputForm>(context());
        // Watches the model for broken row and index rules during the whole test and reports them
        // as test failures. The form is its parent, so it ends with the form; the cast is needed
        // because the form hands out its model as const.
        new QAbstractItemModelTester(const_cast<LinkListModel *>(&form->model()),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, form.get());
        form->show();
        form->activateWindow();
        // A warning and no failure, since many tests do not depend on activation;
        // followsAnotherWriter(), which does, checks it again for itself.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("manager not activated");
        return form;
    }

    Holdings holdings(const TTextInputForm &form)
    {
        Holdings h;
        for (int i = 0; i < form.model().rowCount(); ++i)
            h.list << describe(form.model().row(i));
        for (int i = 0; i < m_cache->count(); ++i)
            h.cache << m_cache->at(i);
        // The file itself, through a table of its own.
        LinkTable file;
        // The name is relative and resolves inside the temporary directory because init() made
        // that the current one. Opening a separate table also leaves the current row of m_table
        // where it was.
        file.open(QString::fromLatin1(LinkStore::DatabaseFile));
        for (file.GoFirst(); !file.AtEnd(); file.GoNext()) {
            // The flags are turned into Yes and No because the list model shows them in those
            // words; with that the list and the table texts can be equal.
            h.table << QStringList{file.fieldAsString("Link"), file.fieldAsString("MemoData"),
                                   file.fieldAsString("Comments"), file.fieldAsBool("Disable") ? "Yes" : "No",
                                   file.fieldAsBool("Enscript") ? "Yes" : "No"}
                           .join(u'/');
        }
        return h;
    }

    // Fills the editor and presses OK.
    static void type(TEditLnk *editor, const Row &row)
    {
        editor->edText->setText(row.link);
        editor->Memo1->setPlainText(row.note);
        editor->Comments->setText(row.comments);
        editor->CheckBox2->setChecked(row.disable);
        editor->CheckBox1->setChecked(row.enscript);
        // click() runs the OK handler before it returns, including a message box it raises.
        // Afterwards the editor is either closed or, after a refusal, still visible, and callers
        // tell the two apart with isVisible().
        editor->Button1->click();
    }

    // A second connection makes the engine refuse one kind of write, as a full disk would.
    static void refuse(const char *operation)
    {
        // The file has to exist already, so init() must have opened the store. The connection
        // closes at the end of the function, but the trigger is part of the file's schema and so
        // also holds for the connection of m_table.
        SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
        // The filter's own reader may hold the file for a moment, as any second program's.
        db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
        // RAISE(ABORT) undoes the statement that fired the trigger and hands its text to the
        // program as the error message. The operation is pasted into the SQL, so it must be one of
        // the words INSERT, UPDATE or DELETE.
        db.exec(QByteArray("CREATE TRIGGER refuse BEFORE ") + operation
                + " ON LinkTable BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }

    // Needs an earlier refuse(): DROP TRIGGER without IF EXISTS is itself an error when there is
    // no such trigger. A test that ends right after the refusal can leave the trigger, as the file
    // goes with its directory.
    static void allowAgain()
    {
        SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
        // The filter's own reader may hold the file for a moment, as any second program's.
        db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
        db.exec("DROP TRIGGER refuse");
    }

private slots:
    // Runs before each test function and again before each of its data rows. The order counts: the
    // current directory has to change before the store is opened by its relative name, and the
    // presenter has to be in place before something can report an error.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Kept so cleanup() can leave the temporary directory again.
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
        m_errors.clear();
        // The lambda writes into this object in place of opening a box, which would wait for an
        // answer that no test gives. cleanup() takes it away again.
        ErrorBox::setPresenter([this](const QString &text) { m_errors << text; });
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        // Built on the table and the cache, so both have to exist before it and outlive it.
        m_changes = std::make_unique<LinkChanges>(*m_table, *m_cache);
        // Opens the file in the new directory and fills the cache; from here on the file exists
        // for the helpers that open it with ExistingFile.
        LinkStore::OpenLinkStore(*m_table, *m_cache);
        m_main = std::make_unique<QWidget>();
        m_timer = new QTimer(m_main.get());
        // Started here so that tests can see the manager stop it while open and start it again
        // when it goes.
        m_timer->start(50);
        m_radio1 = new QRadioButton(m_main.get());
        m_radio2 = new QRadioButton(m_main.get());
        // Two different addresses, so a test can tell from the editor's text which of the fields
        // was copied.
        m_edit1 = new QLineEdit(QStringLiteral("http://ie.example/"), m_main.get());
        m_edit2 = new QLineEdit(QStringLiteral("http://ff.example/"), m_main.get());
        // A global that would otherwise carry its value from one test into the next, since
        // editorAddressByRadioButton() sets it.
        LinkEditorNewMode = false;
    }

    // Runs after a test even when one of its checks failed. Waits for dialogs go first, so no
    // handler fires during the rest; then the change layer goes before the table and cache it
    // works on, and the table goes before the directory that holds its file.
    void cleanup()
    {
        stopWaitingForModals();
        m_main.reset();
        m_changes.reset();
        m_table.reset();
        m_cache.reset();
        ErrorBox::setPresenter({});
        // Has to come before the directory is removed, because some systems refuse to delete the
        // current directory.
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    // First of the slots, so that no editor has put the program in the stay-on-top band yet:
    // a box raised over the manager (a refused DELETE) must not open hidden behind it.
    void boxOverTheManagerStaysOnTop()
    {
        auto form = openManager();
        // Has no parent and gets no window flags here, so a stay-on-top state found below was not
        // asked for by the test.
        QDialog box;
        box.show();
        QVERIFY(StayOnTop::isOn(&box));
    }

    // Starts from a table with no rows: the buttons that need a selection do nothing, then NEW
    // stores the first row and selects it.
    void emptyTable()
    {
        auto form = openManager();
        // The timer ran when init() finished, so opening the manager is what stopped it.
        QVERIFY(!m_timer->isActive());
        QCOMPARE(form->model().rowCount(), 0);
        QCOMPARE(form->selectedRow(), -1);
        QVERIFY(form->Memo1->toPlainText().isEmpty());

        // Nothing selected: EDIT and DELETE open nothing.
        auto anything = whenModal<QDialog>([](QDialog *d) { d->reject(); });
        form->EDITToolBarClick();
        form->DELETEToolBarClick();
        QTest::qWait(30);
        QVERIFY(!*anything);
        // The wait above has not fired and is still armed. Left in place, it could reject the
        // editor that NEW opens further down.
        stopWaitingForModals();

        // One second back leaves room for a stored time without its milliseconds: 10:00:05.700
        // kept as 10:00:05 would be earlier than the true start, but is later than 10:00:04.700.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        auto editor = whenModal<TEditLnk>([](TEditLnk *e) {
            type(e, {QStringLiteral("http://first.example/"), QStringLiteral("first note"), QStringLiteral("c1"), true, false});
        });
        form->NEWtoolbarClick();
        QVERIFY(*editor);
        QCOMPARE(holdings(*form), (Holdings{{"http://first.example/" "/first note/c1/Yes/No"},
                                             {"http://first.example/"},
                                             {"http://first.example/" "/first note/c1/Yes/No"}}));
        QCOMPARE(form->selectedRow(), 0);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("first note"));
        // Moves the table to the new row; the date read next comes from whatever row the table
        // stands on.
        QVERIFY(m_table->LocateLink(QStringLiteral("http://first.example/")));
        const QDateTime registered = m_table->fieldAsDateTime(QStringLiteral("DateRegistered"));
        QVERIFY(registered >= before && registered <= QDateTime::currentDateTime());

        // Destroying the manager is what has to start the timer again, so it is reset before the
        // check.
        form.reset();
        QVERIFY(m_timer->isActive());
        QCOMPARE(m_errors, QStringList());
    }

    void opensOnFirstRowWithItsNote()
    {
        addRows({{"http://a.example/", "note a", "ca"}, {"http://b.example/", "note b", "cb", true, false}});
        auto form = openManager();
        QCOMPARE(form->selectedRow(), 0);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("note a"));

        // Link, Notes, Ensc, Disab on screen; each position keeps the width of the column
        // collected there.
        const QHeaderView *header = form->JvListView1->horizontalHeader();
        // logicalIndex() takes a position on screen and gives the model column shown there, while
        // sectionSize() below takes the model column. Mixing them up would pass for the first two
        // columns, whose positions were not changed.
        QCOMPARE(header->logicalIndex(2), int(LinkListModel::EnscColumn));
        QCOMPARE(header->logicalIndex(3), int(LinkListModel::DisabColumn));
        QCOMPARE(header->sectionSize(LinkListModel::LinkColumn), 300);
        QCOMPARE(header->sectionSize(LinkListModel::NotesColumn), 200);

        // A click on the second row shows its note.
        const QRect second = form->JvListView1->visualRect(form->model().index(1, 0));
        QTest::mouseClick(form->JvListView1->viewport(), Qt::LeftButton, {}, second.center());
        // Retries while events run, since the note may follow the click a moment later.
        QTRY_COMPARE(form->Memo1->toPlainText(), QStringLiteral("note b"));

        // The toolbar's pictures are there; the splitter's button folds the list away and back.
        for (QToolButton *button : {form->NEWtoolbar, form->EDITToolBar, form->DELETEToolBar,
                                    form->ToolbarButton973, form->ToolbarButton974})
            QVERIFY2(!button->icon().pixmap(16).isNull(), qPrintable(button->objectName()));
        // Taken before folding, so that unfolding can be held to the same width and not just to
        // some width above zero.
        const int listWidth = form->Panel1->width();
        form->JvNetscapeSplitter1->toggleCollapsed();
        QCOMPARE(form->JvNetscapeSplitter1->sizes().value(0), 0);
        form->JvNetscapeSplitter1->toggleCollapsed();
        QCOMPARE(form->Panel1->width(), listWidth);

        // A second opening while this one is open does nothing.
        auto another = whenModal<TTextInputForm>([](TTextInputForm *f) { f->reject(); });
        TTextInputForm::ShowLinkManager(context());
        QTest::qWait(30);
        QVERIFY(!*another);
    }

    // An OK the editor refuses keeps it open with what was typed; Cancel then stores nothing.
    void refusedOkKeepsTheDialog_data()
    {
        QTest::addColumn<bool>("newMode");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("message");
        // The button is stored as an int and turned back into a QMessageBox::StandardButton in the
        // test.
        QTest::addColumn<int>("button");
        // Takes the field's name, the limit and the actual length, in that order: a link of 151
        // characters gives "Link is too long: at most 150 characters can be stored, it has 151."
        const QString limit = QStringLiteral("%1 is too long: at most %2 characters can be stored, it has %3.");
        QTest::newRow("new link listed in another case") << true << "HTTP://A.example/" << "n" << "c"
                                                         << "This Link Allready Exist !!!" << int(QMessageBox::Abort);
        // The blanks have to be cut before the duplicate check, or this link would count as a new
        // one.
        QTest::newRow("new link listed, with blanks around") << true << "  HTTP://A.example/ " << "n" << "c"
                                                             << "This Link Allready Exist !!!" << int(QMessageBox::Abort);
        const QString control = QStringLiteral("Link holds a line break or another control character, which an address cannot hold.");
        QTest::newRow("two-line link") << true << "http://x.example/\nhttp://y.example/" << "n" << "c" << control
                                       << int(QMessageBox::Ok);
        QTest::newRow("edit, link with a tab inside") << false << "http://x.example/\tz" << "n" << "c" << control
                                                      << int(QMessageBox::Ok);
        // With the blanks cut nothing is left, so the message is the one for an empty link.
        QTest::newRow("only blanks") << true << " \t " << "n" << "c" << "No link address " << int(QMessageBox::Ok);
        QTest::newRow("new, empty link") << true << "" << "n" << "c" << "No link address " << int(QMessageBox::Ok);
        QTest::newRow("edit, empty link") << false << "" << "n" << "c" << "No link address " << int(QMessageBox::Ok);
        QTest::newRow("link too long") << false << QString(151, u'l') << "n" << "c" << limit.arg("Link").arg(150).arg(151)
                                       << int(QMessageBox::Ok);
        // The note may hold 250 characters where link and comment hold 150, and 251 is one over.
        // The message calls this field Text.
        QTest::newRow("note too long") << true << "http://new.example/" << QString(251, u'n') << "c"
                                       << limit.arg("Text").arg(250).arg(251) << int(QMessageBox::Ok);
        // The link is the one the edited row already has, which EDIT allows, so the length of the
        // comment is the sole reason for the refusal.
        QTest::newRow("comment too long") << false << "http://a.example/" << "n" << QString(200, u'c')
                                          << limit.arg("Comments").arg(150).arg(200) << int(QMessageBox::Ok);
    }

    void refusedOkKeepsTheDialog()
    {
        QFETCH(bool, newMode);
        QFETCH(QString, link);
        QFETCH(QString, note);
        QFETCH(QString, comments);
        QFETCH(QString, message);
        QFETCH(int, button);
        addRows({{"http://a.example/", "note a", "ca"}});
        auto form = openManager();
        const Holdings before = holdings(*form);

        QString shown;
        bool onlyButton = false;
        bool keptOpen = false;
        bool keptText = false;
        auto editor = whenModal<TEditLnk>([&](TEditLnk *e) {
            // Armed inside the editor's handler and before type(), because the click on OK stays
            // inside the message box until this inner handler presses its button.
            whenModal<QMessageBox>([&, e](QMessageBox *box) {
                shown = box->text();
                // Compares the whole set of buttons, so a box that offers a second choice beside
                // the expected one fails.
                onlyButton = box->standardButtons() == QMessageBox::StandardButtons(button);
                box->button(QMessageBox::StandardButton(button))->click();
                // Runs after the box has closed and the click on OK has returned, which is when it
                // can be seen whether the editor stayed. With the editor as context object the
                // call is dropped if the editor is already gone.
                QTimer::singleShot(0, e, [&, e] {
                    keptOpen = e->isVisible();
                    // Compares with the text exactly as typed, so blanks around the link have to
                    // be still there; trimming is for the check and for storing, not for the
                    // field.
                    keptText = e->edText->text() == link && e->Memo1->toPlainText() == note
                        && e->Comments->text() == comments;
                    // Button2 is Cancel. Without it the editor would stay open and the toolbar
                    // call below would not return.
                    e->Button2->click();
                });
            });
            type(e, {link, note, comments});
        });
        if (newMode)
            form->NEWtoolbarClick();
        else
            form->EDITToolBarClick();
        QVERIFY(*editor);
        QCOMPARE(shown, message);
        QVERIFY(onlyButton);
        QVERIFY(keptOpen);
        QVERIFY(keptText);
        QCOMPARE(holdings(*form), before);
        QCOMPARE(m_errors, QStringList());
    }

    void editRenamesThenCancel()
    {
        // The first row has Enscript set, so losing the state of the hidden box would change the
        // stored row.
        addRows({{"http://a.example/", "note a", "ca", false, true}, {"http://b.example/", "note b", "cb"}});
        auto form = openManager();
        bool hiddenEnscriptKept = false;
        auto first = whenModal<TEditLnk>([&](TEditLnk *e) {
            // Filled from the row, not from a browser address; Enscript hidden, its state kept.
            hiddenEnscriptKept = e->edText->text() == QLatin1String("http://a.example/") && !e->CheckBox1->isVisible()
                && e->CheckBox1->isChecked() && e->Comments->text() == QLatin1String("ca");
            e->edText->setText(QStringLiteral("http://renamed.example/"));
            e->Memo1->setPlainText(QStringLiteral("new note"));
            e->CheckBox2->setChecked(true);
            e->Button1->click();
        });
        // With this button on, a new link would start with the address from m_edit1. The editor
        // for EDIT must ignore it, and the check in the handler above compares with the row's link
        // to prove that.
        m_radio1->setChecked(true);
        form->EDITToolBarClick();
        QVERIFY(*first);
        QVERIFY(hiddenEnscriptKept);
        // The comment and the Enscript flag were not touched in the editor, so "ca" and the last
        // Yes have to come through the rename unchanged.
        const Holdings renamed{{"http://renamed.example/" "/new note/ca/Yes/Yes", "http://b.example/" "/note b/cb/No/No"},
                               {"http://renamed.example/", "http://b.example/"},
                               {"http://renamed.example/" "/new note/ca/Yes/Yes", "http://b.example/" "/note b/cb/No/No"}};
        QCOMPARE(holdings(*form), renamed);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("new note"));

        QString reopened;
        auto second = whenModal<TEditLnk>([&](TEditLnk *e) {
            // A second editor has to start from the renamed row, which shows that the list was
            // updated and not just the file.
            reopened = e->edText->text() + u'|' + e->Memo1->toPlainText();
            e->edText->setText(QStringLiteral("http://ignored.example/"));
            e->Button2->click();
        });
        form->EDITToolBarClick();
        QVERIFY(*second);
        QCOMPARE(reopened, QStringLiteral("http://renamed.example/|new note"));
        QCOMPARE(holdings(*form), renamed);
        QCOMPARE(m_errors, QStringList());
    }

    // Two rows with one link, as a table made before EDIT refused that can hold: renaming
    // onto it is refused, and DELETE of the second row deletes that row, not the first.
    void twoRowsWithOneLink()
    {
        // The two equal links have different notes and comments, so the file shows which of the
        // two rows a later step hit.
        addRows({{"http://a.example/", "note a", "ca"}, {"http://a.example/", "note b", "cb"}, {"http://b.example/", "note c", "cc"}});
        auto form = openManager();
        auto rename = whenModal<TEditLnk>([](TEditLnk *e) {
            // Answers the duplicate box and then cancels the editor from the event loop, once the
            // click on OK has returned.
            whenModal<QMessageBox>([e](QMessageBox *box) {
                box->button(QMessageBox::Abort)->click();
                QTimer::singleShot(0, e, [e] { e->Button2->click(); });
            });
            e->edText->setText(QStringLiteral("http://a.example/"));
            e->Button1->click();
        });
        // The manager opens on row 0; two steps down reach row 2, the one with a link of its own.
        form->ToolbarButton974Click();
        form->ToolbarButton974Click();
        form->EDITToolBarClick();
        QVERIFY(*rename);
        QCOMPARE(holdings(*form).table.value(2), QStringLiteral("http://b.example/" "/note c/cc/No/No"));

        // One step up, from row 2 to row 1, the second of the two equal links. Deleting by link
        // text could take row 0 instead.
        form->ToolbarButton973Click();
        auto yes = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        form->DELETEToolBarClick();
        QVERIFY(*yes);
        const QStringList rows{"http://a.example/" "/note a/ca/No/No", "http://b.example/" "/note c/cc/No/No"};
        QCOMPARE(holdings(*form), (Holdings{rows, {"http://a.example/", "http://b.example/"}, rows}));
        QCOMPARE(m_errors, QStringList());
    }

    // EDIT onto another row's link in other letter case is refused as NEW refuses it; a row
    // may take its own link in other letter case.
    void editOntoAnotherRowsLinkIsRefused()
    {
        addRows({{"http://h/a", "note a", "ca"}, {"http://h/b", "note b", "cb"}});
        auto form = openManager();
        const Holdings before = holdings(*form);
        QString shown;
        auto refused = whenModal<TEditLnk>([&](TEditLnk *e) {
            whenModal<QMessageBox>([&, e](QMessageBox *box) {
                shown = box->text();
                box->button(QMessageBox::Abort)->click();
                QTimer::singleShot(0, e, [e] { e->Button2->click(); });
            });
            // Equal to the first row's link but for letter case, while the edited row is the
            // second one.
            e->edText->setText(QStringLiteral("HTTP://H/A"));
            e->Memo1->setPlainText(QStringLiteral("note of b"));
            e->Button1->click();
        });
        form->ToolbarButton974Click();
        form->EDITToolBarClick();
        QVERIFY(*refused);
        QCOMPARE(shown, QStringLiteral("This Link Allready Exist !!!"));
        QCOMPARE(holdings(*form), before);

        // The row's own link in capitals has to pass the duplicate check, and the new spelling has
        // to reach the list, the cache and the file.
        auto own = whenModal<TEditLnk>([](TEditLnk *e) {
            e->edText->setText(QStringLiteral("HTTP://H/B"));
            e->Button1->click();
        });
        form->EDITToolBarClick();
        QVERIFY(*own);
        const QStringList rows{"http://h/a" "/note a/ca/No/No", "HTTP://H/B" "/note b/cb/No/No"};
        QCOMPARE(holdings(*form), (Holdings{rows, {"http://h/a", "HTTP://H/B"}, rows}));
        QCOMPARE(m_errors, QStringList());
    }

    // A table can hold links equal but for letter case (older tables, other programs): EDIT
    // and DELETE write the row chosen, by its ID, and its own cache entry.
    void rowsEqualButForCase_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("remove");
        QTest::newRow("edit the first") << 0 << false;
        QTest::newRow("edit the second") << 1 << false;
        QTest::newRow("delete the first") << 0 << true;
        QTest::newRow("delete the second") << 1 << true;
    }

    void rowsEqualButForCase()
    {
        QFETCH(int, row);
        QFETCH(bool, remove);
        const QList<Row> rows{{"http://h/a", "note a", "ca"}, {"HTTP://H/A", "note b", "cb"}, {"http://h/c", "note c", "cc"}};
        addRows(rows);
        auto form = openManager();
        // The manager opens on row 0, so this many steps down select the row under test.
        for (int i = 0; i < row; ++i)
            form->ToolbarButton974Click();
        QStringList expected;
        QStringList links;
        // Builds the expected rows from the input: the deleted row is left out, the edited one
        // gets a new note. Editing row 1 gives the notes "note a", "changed", "note c" with the
        // links untouched, spelling included.
        for (int i = 0; i < rows.size(); ++i) {
            if (i == row && remove)
                continue;
            const QString note = i == row ? QStringLiteral("changed") : rows[i].note;
            expected << QStringList{rows[i].link, note, rows[i].comments, "No", "No"}.join(u'/');
            links << rows[i].link;
        }
        if (remove) {
            auto yes = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
            form->DELETEToolBarClick();
            QVERIFY(*yes);
        } else {
            auto editor = whenModal<TEditLnk>([](TEditLnk *e) {
                e->Memo1->setPlainText(QStringLiteral("changed"));
                e->Button1->click();
            });
            form->EDITToolBarClick();
            QVERIFY(*editor);
        }
        QCOMPARE(holdings(*form), (Holdings{expected, links, expected}));
        QCOMPARE(m_errors, QStringList());
    }

    // EDIT, DELETE and a refused EDIT at the start, middle and end of a longer list keep the
    // list, the cache and the table in step; NEW goes at the end.
    void changesAlongTheList_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("action");
        // First, middle and last of 300 rows, with three actions each, makes nine cases; NEW adds
        // the tenth.
        for (const int row : {0, 150, 299}) {
            for (const char *action : {"edit", "delete", "refused edit"})
                QTest::addRow("%s at %d", action, row) << row << QString::fromLatin1(action);
        }
        QTest::newRow("new") << 0 << "new";
    }

    void changesAlongTheList()
    {
        QFETCH(int, row);
        QFETCH(QString, action);
        {
            // The connection lives in a block of its own, so it is closed before the store is
            // opened again below.
            SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
            // The filter's own reader may hold the file for a moment, as any second program's.
            db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
            db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
                    "INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable) "
                    "SELECT 'http://' || i || '.example/', 'note ' || i, 'c' || i, 0, 0 FROM n");
        }
        // The rows were written past m_table and m_cache, so both have to be loaded anew before
        // the manager is built on them.
        LinkStore::OpenLinkStore(*m_table, *m_cache);
        auto form = openManager();
        // Taken from the opened manager and then changed by hand for each action, so the rows not
        // acted on are compared as well.
        Holdings expected = holdings(*form);
        QCOMPARE(expected.list.size(), 300);
        for (int i = 0; i < row; ++i)
            form->ToolbarButton974Click();
        // The editor's handler leaves the comment alone, so the row keeps the one made from its
        // number: "c150" for row 150.
        const QString changed = QStringLiteral("http://changed.example/" "/new note/c%1/No/No").arg(row);
        if (action == QLatin1String("delete")) {
            auto yes = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
            form->DELETEToolBarClick();
            QVERIFY(*yes);
            expected.list.removeAt(row);
            expected.cache.removeAt(row);
            expected.table.removeAt(row);
        } else if (action == QLatin1String("new")) {
            auto editor = whenModal<TEditLnk>([](TEditLnk *e) {
                type(e, {QStringLiteral("http://changed.example/"), QStringLiteral("new note"), QStringLiteral("c0")});
            });
            form->NEWtoolbarClick();
            QVERIFY(*editor);
            expected.list << QStringLiteral("http://changed.example/" "/new note/c0/No/No");
            expected.cache << QStringLiteral("http://changed.example/");
            expected.table << expected.list.last();
            // Rows count from 0, so the row added to 300 others is number 300.
            QCOMPARE(form->selectedRow(), 300);
        } else {
            // Set after the manager is open and the row is selected, so that the write behind OK
            // is what meets the trigger.
            if (action == QLatin1String("refused edit"))
                refuse("UPDATE");
            auto editor = whenModal<TEditLnk>([](TEditLnk *e) {
                e->edText->setText(QStringLiteral("http://changed.example/"));
                e->Memo1->setPlainText(QStringLiteral("new note"));
                e->Button1->click();
                // A refused write leaves the editor open.
                if (e->isVisible())
                    e->Button2->click();
            });
            form->EDITToolBarClick();
            QVERIFY(*editor);
            if (action == QLatin1String("edit")) {
                expected.list[row] = changed;
                expected.cache[row] = QStringLiteral("http://changed.example/");
                expected.table[row] = changed;
            } else {
                // The refusal has to report exactly one error. It is cleared so that the common
                // check at the end still holds, and expected stays as it was because nothing may
                // have changed.
                QCOMPARE(m_errors.size(), 1);
                m_errors.clear();
            }
        }
        QCOMPARE(holdings(*form), expected);
        QCOMPARE(m_errors, QStringList());
    }

    void deleteNoThenYes()
    {
        addRows({{"http://a.example/", "note a", "ca"}, {"http://b.example/", "note b", "cb"}});
        auto form = openManager();
        const Holdings before = holdings(*form);
        QString question;
        // Answers No first; the comparison with the earlier holdings shows that the question comes
        // before the deletion.
        auto no = whenModal<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        form->DELETEToolBarClick();
        QVERIFY(*no);
        QCOMPARE(question, QStringLiteral("Are You Sure?"));
        QCOMPARE(holdings(*form), before);

        auto yes = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        form->DELETEToolBarClick();
        QVERIFY(*yes);
        QCOMPARE(holdings(*form), (Holdings{{"http://b.example/" "/note b/cb/No/No"}, {"http://b.example/"},
                                             {"http://b.example/" "/note b/cb/No/No"}}));
        // After a deletion no other row is selected in its place, so a second DELETE without a new
        // selection has nothing to act on.
        QVERIFY(form->Memo1->toPlainText().isEmpty());
        QCOMPARE(form->selectedRow(), -1);
        QCOMPARE(m_errors, QStringList());
    }

    // EDIT of a flag alone writes the texts back as the file holds them: a leading U+FEFF is
    // a character of the text, as is a text of U+FEFF alone.
    void editKeepsTheTextsAsStored_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("comments");
        const QString mark(QChar(0xFEFF));
        QTest::newRow("note and comment starting with U+FEFF")
            << "http://a.example/" << mark + "note" << mark + "comment";
        QTest::newRow("link starting with U+FEFF") << mark + "http://a.example/" << "note" << "comment";
        QTest::newRow("two U+FEFF, U+FEFF alone") << "http://a.example/" << mark + mark + "note" << mark;
    }

    void editKeepsTheTextsAsStored()
    {
        QFETCH(QString, link);
        QFETCH(QString, note);
        QFETCH(QString, comments);
        addRows({{link, note, comments}});
        // The bytes in the file, past any reading of them as text.
        const auto stored = [] {
            // Opens the file anew at each call, so it sees what has been stored at that moment and
            // not what a table object keeps in memory.
            SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
            // The filter's own reader may hold the file for a moment, as any second program's.
            db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
            // hex() shows the stored bytes, so a leading U+FEFF cannot vanish while the text is
            // read: such a mark before "note" appears as EFBBBF6E6F7465. Disable comes as a second
            // column.
            SqliteStatement row = db.prepare("SELECT hex(Link) || ' ' || hex(MemoData) || ' ' || hex(Comments), Disable "
                                             "FROM LinkTable");
            return row.step() ? row.columnText(0) + u' ' + row.columnText(1) : QString();
        };
        // toHex() writes small letters and SQLite's hex() capitals, hence toUpper().
        const QString expected = QString::fromLatin1(link.toUtf8().toHex().toUpper() + ' ' + note.toUtf8().toHex().toUpper()
                                                     + ' ' + comments.toUtf8().toHex().toUpper());
        // Makes sure the rows went in with the mark intact, so that a later difference can be
        // blamed on EDIT. The 0 is the Disable flag, which is to be 1 afterwards with the same
        // bytes before it.
        QCOMPARE(stored(), expected + QStringLiteral(" 0"));
        auto form = openManager();
        QString shown;
        auto editor = whenModal<TEditLnk>([&shown](TEditLnk *e) {
            shown = e->edText->text() + u'|' + e->Memo1->toPlainText() + u'|' + e->Comments->text();
            // Changes the flag and nothing else, yet the editor passes its texts along with it,
            // and that is where a mark could be lost.
            e->CheckBox2->setChecked(true);
            e->Button1->click();
        });
        form->EDITToolBarClick();
        QVERIFY(*editor);
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(shown, link + u'|' + note + u'|' + comments);
        QCOMPARE(stored(), expected + QStringLiteral(" 1"));
    }

    // A write the table refuses shows the engine's message and leaves everything as stored,
    // also for later writes; the editor stays open with everything typed.
    void refusedWriteLeavesWhatTheTableHolds_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::newRow("new") << QByteArray("INSERT");
        QTest::newRow("edit") << QByteArray("UPDATE");
        QTest::newRow("delete") << QByteArray("DELETE");
    }

    void refusedWriteLeavesWhatTheTableHolds()
    {
        QFETCH(QByteArray, operation);
        addRows({{"http://a.example/", "note a", "ca"}});
        auto form = openManager();
        const Holdings before = holdings(*form);
        // Comes after the rows were added and the manager was opened, since for INSERT the trigger
        // would have refused those rows too.
        refuse(operation.constData());

        QString keptLink;
        QString keptNote;
        auto editor = whenModal<TEditLnk>([&](TEditLnk *e) {
            type(e, {QStringLiteral("http://new.example/"), QStringLiteral("new note"), QStringLiteral("cn")});
            // If the editor closed in spite of the refusal, the kept texts stay empty and the
            // comparisons below fail.
            if (!e->isVisible())
                return;
            keptLink = e->edText->text();
            keptNote = e->Memo1->toPlainText();
            e->Button2->click();
        });
        // Both waits are armed whatever the operation, and just one of them gets its dialog;
        // cleanup() drops the other.
        auto yes = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        if (operation == "INSERT")
            form->NEWtoolbarClick();
        else if (operation == "UPDATE")
            form->EDITToolBarClick();
        else
            form->DELETEToolBarClick();
        QVERIFY(operation == "DELETE" ? *yes : *editor);
        if (operation != "DELETE") {
            QCOMPARE(keptLink, QStringLiteral("http://new.example/"));
            QCOMPARE(keptNote, QStringLiteral("new note"));
        }
        QCOMPARE(m_errors.size(), 1);
        // The text is the one raised by the trigger, so the engine's own reason has to reach the
        // error box.
        QVERIFY2(m_errors.first().contains(QLatin1String("disk is full")), qPrintable(m_errors.first()));
        QCOMPARE(holdings(*form), before);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("note a"));
        QCOMPARE(form->selectedRow(), 0);

        // Nothing refused is stored later by the table's next move.
        allowAgain();
        // With the trigger gone, a refused change still waiting in the table would now be written
        // when the table moves, and the comparison below would show it.
        QVERIFY(m_table->LocateLink(QStringLiteral("http://a.example/")));
        m_table->RereadRows();
        QCOMPARE(holdings(*form), before);
    }

    // Another program adds, deletes and re-links rows while the manager is open: when the
    // window is active again the list, the cache and the duplicate check hold what the file
    // holds, the selected row stays selected, and EDIT and DELETE work on the re-linked row.
    void followsAnotherWriter()
    {
        // The SQL further down addresses these rows by ID, so it counts on a fresh table numbering
        // them 1 to 3 in this order.
        addRows({{"http://h/a", "note a", "ca"}, {"http://h/b", "note b", "cb"}, {"http://h/c", "note c", "cc"}});
        auto form = openManager();
        form->ToolbarButton974Click();
        {
            SqliteDatabase other(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
            // The filter's own reader may hold the file for a moment, as any second program's.
            other.waitWhileBusy(SqliteDatabase::BusyWaitMs);
            other.exec("INSERT INTO LinkTable (Link, MemoData) VALUES ('http://h/d', 'note d')");
            other.exec("DELETE FROM LinkTable WHERE ID = 1");
            other.exec("UPDATE LinkTable SET Link = 'http://h/z', MemoData = 'note z' WHERE ID = 3");
        }
        // Another window has to take the activation first, because the manager takes in the
        // changes when it becomes active again.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        const QStringList rows{"http://h/b/note b/cb/No/No", "http://h/z/note z/cc/No/No", "http://h/d/note d//No/No"};
        QCOMPARE(holdings(*form), (Holdings{rows, {"http://h/b", "http://h/z", "http://h/d"}, rows}));
        QCOMPARE(form->selectedRow(), 0);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("note b"));

        QString shown;
        auto duplicate = whenModal<TEditLnk>([&](TEditLnk *e) {
            whenModal<QMessageBox>([&, e](QMessageBox *box) {
                shown = box->text();
                box->button(QMessageBox::Abort)->click();
                QTimer::singleShot(0, e, [e] { e->Button2->click(); });
            });
            // This link came from the other writer and in other letter case, so the duplicate
            // check has to use the data read on activation.
            e->edText->setText(QStringLiteral("HTTP://H/D"));
            e->Button1->click();
        });
        form->NEWtoolbarClick();
        QVERIFY(*duplicate);
        QCOMPARE(shown, QStringLiteral("This Link Allready Exist !!!"));

        // Down from row 0 to row 1, the row whose link the other writer changed.
        form->ToolbarButton974Click();
        auto edit = whenModal<TEditLnk>([](TEditLnk *e) {
            e->edText->setText(QStringLiteral("http://h/y"));
            e->Button1->click();
        });
        form->EDITToolBarClick();
        QVERIFY(*edit);
        auto yes = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        form->ToolbarButton973Click();
        form->DELETEToolBarClick();
        QVERIFY(*yes);
        const QStringList left{"http://h/y/note z/cc/No/No", "http://h/d/note d//No/No"};
        QCOMPARE(holdings(*form), (Holdings{left, {"http://h/y", "http://h/d"}, left}));
        QCOMPARE(m_errors, QStringList());
    }

    void scrollButtons()
    {
        addRows({{"http://a.example/", "note a", "ca"}, {"http://b.example/", "note b", "cb"},
                 {"http://c.example/", "note c", "cc"}});
        auto form = openManager();
        // Held down, a scroll button waits 400 ms and then steps each 100 ms. NEW must not repeat,
        // or holding it would ask for one editor after another.
        QVERIFY(form->ToolbarButton973->autoRepeat());
        QCOMPARE(form->ToolbarButton973->autoRepeatDelay(), 400);
        QCOMPARE(form->ToolbarButton974->autoRepeatInterval(), 100);
        QVERIFY(!form->NEWtoolbar->autoRepeat());

        form->ToolbarButton973Click();
        QCOMPARE(form->selectedRow(), 0);   // up on the first row stays
        // Presses the button itself, where the calls around it go straight to the handler; this
        // shows that the two are connected.
        form->ToolbarButton974->click();
        form->ToolbarButton974->click();
        QCOMPARE(form->selectedRow(), 2);
        form->ToolbarButton974Click();
        QCOMPARE(form->selectedRow(), 2);   // down on the last row stays
        // The note pane keeps the note of the row last clicked.
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("note a"));

        form->JvListView1->selectionModel()->clear();
        form->ToolbarButton973Click();
        QCOMPARE(form->selectedRow(), -1);  // up with no selection does nothing
        form->ToolbarButton974Click();
        QCOMPARE(form->selectedRow(), 0);   // down with no selection takes the first row
    }

    // Keys that move the selection scroll the list to it, down and back to the first row, never
    // sideways; the scroll buttons do not scroll.
    void keyboardKeepsTheSelectionInSight_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("ctrl+end") << int(Qt::Key_End) << int(Qt::ControlModifier);
        QTest::newRow("end") << int(Qt::Key_End) << int(Qt::NoModifier);
        QTest::newRow("page down") << int(Qt::Key_PageDown) << int(Qt::NoModifier);
        QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier);
    }

    void keyboardKeepsTheSelectionInSight()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QList<Row> rows;
        // Far more rows than fit in the view, so moving to the end needs scrolling.
        for (int i = 0; i < 300; ++i)
            rows.append({QStringLiteral("http://%1.example/").arg(i), QStringLiteral("note %1").arg(i), QString()});
        addRows(rows);
        auto form = openManager();
        QTableView *view = form->JvListView1;
        view->setFocus();
        // True when the selected row lies wholly within the height of the view; a row cut off at
        // the lower edge does not count.
        const auto inSight = [&] {
            const QRect r = view->visualRect(form->model().index(form->selectedRow(), 0));
            return r.top() >= 0 && r.bottom() < view->viewport()->height();
        };
        // Down: from the last row in sight, which the buttons reach without scrolling.
        const int lastInSight = view->rowAt(view->viewport()->height() - 1) - 1;
        QVERIFY(lastInSight > 0);
        if (key == Qt::Key_Down) {
            for (int i = 0; i < lastInSight; ++i)
                form->ToolbarButton974Click();
            QVERIFY(inSight());
        }
        for (int step = 0; step < 3; ++step) {
            const int before = form->selectedRow();
            QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // Each key press has to move the selection down. The exception is a start on the last
            // row, as when End is pressed a second time.
            QVERIFY2(form->selectedRow() > before || before == rows.size() - 1, qPrintable(QString::number(before)));
            QVERIFY2(inSight(), qPrintable(QString::number(form->selectedRow())));
            // Sideways scrolling would hide the start of the links, which are what the user looks
            // for.
            QCOMPARE(view->horizontalScrollBar()->value(), 0);
        }
        QTest::keyClick(view, Qt::Key_Home, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form->selectedRow(), 0);
        QVERIFY(inSight());
        QCOMPARE(view->horizontalScrollBar()->value(), 0);

        // The buttons move the selection only, as they always did.
        form->JvListView1->scrollToTop();
        form->ToolbarButton973Click();
        const int scrolled = view->verticalScrollBar()->value();
        for (int i = 0; i < 3; ++i)
            form->ToolbarButton973Click();
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
    }

    // The filter field: Ctrl+F reaches it, typing narrows the list and selects the first match
    // for EDIT and DELETE, NEW while filtered shows the new row, Escape brings all rows back
    // with the selection kept and the focus on the list. Nothing stored changes by filtering.
    void filterNarrowsTheList()
    {
        // The word is in the note of the second row and the comment of the third, with different
        // letter case, so a match needs both fields and must ignore case.
        addRows({{"http://a.example/", "note a", "ca"}, {"http://b.example/", "Beta note", "cb"},
                 {"http://c.example/", "note c", "BETA too"}});
        auto form = openManager();
        const Holdings before = holdings(*form);
        const QPoint listAt = form->JvListView1->mapTo(form.get(), QPoint(0, 0));
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(form->FilterEdit->hasFocus());
        QTest::keyClicks(form->FilterEdit, QStringLiteral("beta"));
        // Typing does not filter at once. The row counts below are right only when no filter step
        // is pending, hence the wait.
        QTRY_VERIFY(!form->model().filterPending());
        QCOMPARE(form->model().rowCount(), 2);
        QCOMPARE(form->FilterCount->text(), QStringLiteral("2 of 3"));
        QCOMPARE(form->selectedRow(), 0);
        QCOMPARE(form->model().row(0).caption, QStringLiteral("http://b.example/"));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Beta note"));
        // Only the table is compared, since the list is meant to be shorter at this point.
        QCOMPARE(holdings(*form).table, before.table);
        // The list gives the field its height; the other controls stay where they were.
        QVERIFY(form->FilterEdit->geometry().bottom() < form->JvListView1->geometry().top());
        QCOMPARE(form->Panel2->geometry().left(), form->JvNetscapeSplitter1->widget(1)->geometry().left());
        QCOMPARE(form->JvListView1->mapTo(form.get(), QPoint(0, 0)).x(), listAt.x());

        // EDIT acts on the selected match.
        auto editor = whenModal<TEditLnk>([](TEditLnk *e) {
            e->Comments->setText(QStringLiteral("edited"));
            e->Button1->click();
        });
        form->EDITToolBarClick();
        QVERIFY(*editor);
        // Position 1 in the file though the row is at 0 in the list, so EDIT has to find its
        // record by something other than the visible position.
        QCOMPARE(holdings(*form).table.value(1), QStringLiteral("http://b.example/" "/Beta note/edited/No/No"));

        // NEW while filtered: the new row is shown and selected though it does not match.
        auto added = whenModal<TEditLnk>([](TEditLnk *e) {
            type(e, {QStringLiteral("http://d.example/"), QStringLiteral("note d"), QString()});
        });
        form->NEWtoolbarClick();
        QVERIFY(*added);
        QCOMPARE(form->model().rowCount(), 3);
        // Two matches and the added row are shown out of four stored.
        QCOMPARE(form->FilterCount->text(), QStringLiteral("3 of 4"));
        QCOMPARE(form->model().row(form->selectedRow()).caption, QStringLiteral("http://d.example/"));

        // No match: nothing selected, the note pane empty.
        QTest::keyClicks(form->FilterEdit, QStringLiteral("zzz"));
        QTRY_VERIFY(!form->model().filterPending());
        QCOMPARE(form->model().rowCount(), 0);
        QCOMPARE(form->selectedRow(), -1);
        QCOMPARE(form->FilterCount->text(), QStringLiteral("0 of 4"));
        form->FilterEdit->setText(QStringLiteral("note c"));
        QTRY_VERIFY(!form->model().filterPending());
        QCOMPARE(form->model().row(form->selectedRow()).caption, QStringLiteral("http://c.example/"));

        QTest::keyClick(form->FilterEdit, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QVERIFY(form->FilterEdit->text().isEmpty());
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->JvListView1));
        // Compared without waiting for a pending filter, so clearing it with Escape has to bring
        // the rows back at once.
        QCOMPARE(form->model().rowCount(), 4);
        QVERIFY(form->FilterCount->text().isEmpty());
        QCOMPARE(form->model().row(form->selectedRow()).caption, QStringLiteral("http://c.example/"));
        // A second Escape, in the list, closes the window.
        QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(m_errors, QStringList());
    }

    void informationBox()
    {
        addRows({{"http://a.example/", "note a", "", true, false}});
        auto form = openManager();
        // In this text a line ends with line feed and then carriage return, and the empty comment
        // leaves an empty line of its own.
        QCOMPARE(form->JvListView1InfoText(),
                 QStringLiteral("---Link---\n\rhttp://a.example/\n\r---Text---\n\rnote a\n\r---Comments---\n\r\n\r"
                                "---Disable ---\n\rYes\n\r---Enscript---\n\rNo"));
        QString shown;
        auto box = whenModal<QMessageBox>([&](QMessageBox *b) {
            shown = b->text();
            b->accept();
        });
        const QRect first = form->JvListView1->visualRect(form->model().index(0, 0));
        QTest::mouseDClick(form->JvListView1->viewport(), Qt::LeftButton, {}, first.center());
        QTRY_VERIFY(*box);
        // The box shows the same text with plain line feeds, so the carriage returns are taken out
        // on the way there.
        QCOMPARE(shown, QStringLiteral("---Link---\nhttp://a.example/\n---Text---\nnote a\n---Comments---\n\n"
                                       "---Disable ---\nYes\n---Enscript---\nNo"));
    }

    void editorAddressByRadioButton_data()
    {
        QTest::addColumn<bool>("newMode");
        QTest::addColumn<bool>("ie");
        QTest::addColumn<bool>("ff");
        QTest::addColumn<QString>("link");
        QTest::newRow("neither") << true << false << false << "";
        QTest::newRow("IE") << true << true << false << "http://ie.example/";
        QTest::newRow("Firefox") << true << false << true << "http://ff.example/";
        QTest::newRow("both: the later copy wins") << true << true << true << "http://ff.example/";
        QTest::newRow("edit mode takes none") << false << true << false << "";
    }

    void editorAddressByRadioButton()
    {
        QFETCH(bool, newMode);
        QFETCH(bool, ie);
        QFETCH(bool, ff);
        QFETCH(QString, link);
        // Radio buttons with the same parent switch each other off, which would make the case with
        // both checked impossible.
        m_radio1->setAutoExclusive(false);
        m_radio2->setAutoExclusive(false);
        m_radio1->setChecked(ie);
        m_radio2->setChecked(ff);
        // Set before the editor is made, because the editor takes its address while it is being
        // built.
        LinkEditorNewMode = newMode;
        TEditLnk editor(context());
        QCOMPARE(editor.edText->text(), link);
        // isHidden() asks whether the box itself was hidden. isVisible() would be false here for
        // any child, since the editor has not been shown.
        QVERIFY(editor.CheckBox1->isHidden());
        QVERIFY(editor.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // A window first shown after the editor (an error box, the record list) must not open
    // behind the program's windows that the editor put in the stay-on-top band.
    void windowsShownAfterTheEditorStayOnTop()
    {
        {
            // Built and destroyed at once: the effect on later windows has to outlast the editor.
            TEditLnk editor(context());
        }
        QDialog later;
        later.show();
        QVERIFY(later.windowHandle());
        QVERIFY(StayOnTop::isOn(&later));
        // A popup menu is the exception and is left out of the band.
        QMenu popup;
        popup.show();
        QVERIFY(!StayOnTop::isOn(&popup));
    }

    // Text dragged anywhere over the dialog replaces the link only, with the effect the keys
    // and the source allow.
    void editorDrop_data()
    {
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("link");
        const int copyMove = Qt::CopyAction | Qt::MoveAction;
        const QString dropped = QStringLiteral("http://dropped.example/");
        // The columns are the target's object name, whether there is text, the actions the source
        // allows, the keys held, the effect expected and the link afterwards.
        QTest::newRow("shift: move") << "edText" << true << copyMove << int(Qt::ShiftModifier) << int(Qt::MoveAction) << dropped;
        QTest::newRow("no shift: copy") << "edText" << true << copyMove << int(Qt::NoModifier) << int(Qt::CopyAction) << dropped;
        QTest::newRow("over the note") << "Memo1" << true << copyMove << int(Qt::NoModifier) << int(Qt::CopyAction) << dropped;
        QTest::newRow("over the comment") << "Comments" << true << copyMove << int(Qt::ShiftModifier) << int(Qt::MoveAction) << dropped;
        // Far longer than a link that can be stored: the drop has to deliver the text whole, and
        // the length is checked at OK.
        const QString long_ = QStringLiteral("http://long.example/") + QString(40000, u'x');
        QTest::newRow("long text whole") << "Memo1" << true << copyMove << int(Qt::NoModifier) << int(Qt::CopyAction) << long_;
        QTest::newRow("no text") << "Memo1" << false << copyMove << int(Qt::NoModifier) << int(Qt::IgnoreAction) << "typed";
    }

    void editorDrop()
    {
        QFETCH(QString, over);
        QFETCH(bool, withText);
        QFETCH(int, possible);
        QFETCH(int, modifiers);
        QFETCH(int, effect);
        QFETCH(QString, link);
        TEditLnk editor(context());
        editor.edText->setText(QStringLiteral("typed"));
        editor.Memo1->setPlainText(QStringLiteral("the note"));
        editor.Comments->setText(QStringLiteral("the comment"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        QMimeData data;
        if (withText)
            data.setText(link);
        else
            data.setImageData(QImage(8, 8, QImage::Format_RGB32));
        auto *target = editor.findChild<QWidget *>(over);
        QVERIFY(target);
        // Events sent to a window carry positions in that window, so the middle of the target is
        // converted first.
        const QPoint at = target->mapTo(&editor, target->rect().center());
        QWindow *window = editor.windowHandle();
        const auto actions = Qt::DropActions(possible);
        const auto keys = Qt::KeyboardModifiers(modifiers);
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
        // Sent to the QWindow and not to the target widget, so Qt finds the widget under the
        // position and passes the event on, as in a real drag.
        QCoreApplication::sendEvent(window, &enter);
        QCOMPARE(enter.isAccepted(), effect != Qt::IgnoreAction);
        // After a refused enter no move or drop follows in a real drag either, so for the image
        // the test goes on to check that nothing changed.
        if (enter.isAccepted()) {
            QCOMPARE(int(enter.dropAction()), effect);
            QDragMoveEvent move(at, actions, &data, Qt::LeftButton, keys);
            QCoreApplication::sendEvent(window, &move);
            QCOMPARE(int(move.dropAction()), effect);
            QDropEvent drop(at, actions, &data, Qt::LeftButton, keys);
            QCoreApplication::sendEvent(window, &drop);
            QCOMPARE(int(drop.dropAction()), effect);
        }
        QCOMPARE(editor.edText->text(), link);
        QCOMPARE(editor.Memo1->toPlainText(), QStringLiteral("the note"));
        QCOMPARE(editor.Comments->text(), QStringLiteral("the comment"));
    }

    // Tab and Ctrl+Tab in the note move to the next control; Shift+Tab back. No tab is typed.
    void tabLeavesTheNote_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("tab") << int(Qt::NoModifier);
        QTest::newRow("ctrl+tab") << int(Qt::ControlModifier);
    }

    void tabLeavesTheNote()
    {
        QFETCH(int, modifiers);
        TEditLnk editor(context());
        editor.show();
        editor.activateWindow();
        // Keyboard focus goes to a widget only in the active window, and the checks below all ask
        // for the focus.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.Memo1->setPlainText(QStringLiteral("note"));
        editor.Memo1->setFocus();
        QTRY_VERIFY(editor.Memo1->hasFocus());
        QTest::keyClick(editor.Memo1, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(editor.Memo1->toPlainText(), QStringLiteral("note"));
        QWidget *next = QApplication::focusWidget();
        QVERIFY(next && next != editor.Memo1);
        QVERIFY(editor.isAncestorOf(next));
        // Qt reports Shift+Tab as the key Backtab together with the Shift modifier.
        QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor.Memo1));
    }

    // OK takes the link without the blanks around it, and refuses one with a line break or
    // another control character.
    void okTrimsTheLink()
    {
        addRows({{"http://a.example/", "note a", "ca"}});
        auto form = openManager();
        auto editor = whenModal<TEditLnk>([](TEditLnk *e) {
            type(e, {QStringLiteral(" \t http://new.example/  "), QStringLiteral("n"), QStringLiteral("c")});
        });
        form->NEWtoolbarClick();
        QVERIFY(*editor);
        QCOMPARE(holdings(*form).table.value(1), QStringLiteral("http://new.example/" "/n/c/No/No"));
        QCOMPARE(m_cache->at(1), QStringLiteral("http://new.example/"));
    }

    // A page whose address does not fit a link comes as the site link that covers it: the
    // editor's hint says so while the link is the one made, and OK stores it as it stands.
    void notedPageTooLongForALink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fitted");
        // 20 characters of site and 400 of path make 420, too long to be stored as a link.
        const QString page = QStringLiteral("http://long.example/") + QString(400, QLatin1Char('p'));
        QTest::newRow("too long") << page << true;
        // Cut to exactly the width allowed, so the address passes whole and there is nothing for
        // the hint to say.
        QTest::newRow("just fits") << page.left(LinkRequest::AddressWidth) << false;
    }

    void notedPageTooLongForALink()
    {
        QFETCH(QString, address);
        QFETCH(bool, fitted);
        const QString link = LinkRequest::fitAddress(address);
        // The hint the editor has without a noted page, read from a temporary editor as the text
        // to compare with.
        const QString designedHint = TEditLnk(context()).edText->toolTip();
        auto form = openManager();
        QStringList hints;
        auto editor = whenModal<TEditLnk>([&](TEditLnk *e) {
            // Collects the link as opened, its hint, and then the hint after the link was changed.
            // The full link is put back before OK so that it is what gets stored.
            hints << e->edText->text() << e->edText->toolTip();
            e->edText->setText(link.left(30));
            hints << e->edText->toolTip();
            e->edText->setText(link);
            e->Button1->click();
        });
        form->NoteLink(link, QStringLiteral("T"));
        QVERIFY(*editor);
        QCOMPARE(hints.value(0), link);
        // Holds both ways: the hint differs from the normal one when the page was fitted and is
        // the normal one when it was not.
        QCOMPARE(hints.value(1) != designedHint, fitted);
        QVERIFY(!fitted || hints.value(1).contains(QStringLiteral("149")));
        QCOMPARE(hints.value(2), designedHint);
        // The note stays empty and the page's title goes into the comment, which gives the two
        // slashes before the T.
        QCOMPARE(holdings(*form).table, QStringList{link + QStringLiteral("//T/No/No")});
        QCOMPARE(m_errors, QStringList());
    }

    // A manager opened only to note a page paints after its editor (NEW, or EDIT for a stored
    // link), and then while the editor is still up.
    void managerForANotedPagePaintsAfterItsEditor_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("new link") << QStringLiteral("http://new.example/");
        QTest::newRow("stored link") << QStringLiteral("HTTP://A.example/");
    }

    void managerForANotedPagePaintsAfterItsEditor()
    {
        QFETCH(QString, address);
        addRows({{"http://a.example/", "note a", "ca"}});
        // The windows in the order they first paint.
        struct PaintOrder : QObject
        {
            // Class names in the order of their first paint, each entered once.
            QStringList windows;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                const QString name = QString::fromLatin1(watched->metaObject()->className());
                // Child widgets paint as well; isWindow() keeps just the top-level ones, and the
                // type check makes the cast valid.
                if (event->type() == QEvent::Paint && watched->isWidgetType()
                    && static_cast<QWidget *>(watched)->isWindow() && !windows.contains(name))
                    windows << name;
                // False lets the event go on to its receiver, so watching does not keep a window
                // from painting.
                return false;
            }
        } painted;
        qApp->installEventFilter(&painted);
        TTextInputForm form(context());
        // Has to be set before show(), or the manager could paint before the editor exists.
        form.paintAfterEditor();
        form.show();
        bool managerPaintedUnderEditor = false;
        auto editor = whenModal<TEditLnk>([&](TEditLnk *e) {
            // Runs events for up to five seconds while the editor is still open, so a manager that
            // waited for the editor to close would fail here.
            managerPaintedUnderEditor =
                QTest::qWaitFor([&] { return painted.windows.contains(QStringLiteral("TTextInputForm")); }, 5000);
            e->Button2->click();
        });
        form.NoteLink(address, QStringLiteral("T"));
        qApp->removeEventFilter(&painted);
        QVERIFY(*editor);
        QVERIFY(managerPaintedUnderEditor);
        // Other windows may paint later, so just the first two are compared.
        QCOMPARE(painted.windows.mid(0, 2), (QStringList{QStringLiteral("TEditLnk"), QStringLiteral("TTextInputForm")}));
    }

    void editorClearAll()
    {
        TEditLnk editor(context());
        QVERIFY(!editor.SpeedButton1->icon().pixmap(16).isNull());
        editor.edText->setText(QStringLiteral("http://x/"));
        editor.Memo1->setPlainText(QStringLiteral("note"));
        editor.CheckBox2->setChecked(true);
        auto no = whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
        // The click returns after the question has been answered, so the fields can be checked on
        // the next lines.
        editor.SpeedButton1->click();
        QVERIFY(*no);
        QCOMPARE(editor.edText->text(), QStringLiteral("http://x/"));
        QVERIFY(editor.CheckBox2->isChecked());
        QString question;
        auto yes = whenModal<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        editor.SpeedButton1->click();
        QVERIFY(*yes);
        QCOMPARE(question, QStringLiteral("Are you shure to clear ALL?"));
        QVERIFY(editor.edText->text().isEmpty());
        QVERIFY(editor.Memo1->toPlainText().isEmpty());
        QVERIFY(!editor.CheckBox2->isChecked());
    }

    void recordListOpensAndShowsNotes()
    {
        // Both comments are the same, so a list that looked up its note by comment would show one
        // note for both rows.
        addRows({{"http://a.example/", "note a", "same"}, {"http://b.example/", "note b", "same"}});
        TListForm list(*m_table);
        QAbstractItemModelTester tester(const_cast<RecordListModel *>(&list.model()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.model().rowCount(), 2);
        QCOMPARE(list.selectedRow(), 0);
        // A row is selected from the start, but its note appears only after a click.
        QVERIFY(list.Memo1->toPlainText().isEmpty());
        // Unlike the manager, the record list leaves the timer running.
        QVERIFY(m_timer->isActive());
        const QHeaderView *header = list.JvListView1->horizontalHeader();
        QCOMPARE(header->logicalIndex(0), int(RecordListModel::LinkColumn));
        QCOMPARE(header->sectionSize(RecordListModel::LinkColumn), 200);
        QCOMPARE(header->sectionSize(RecordListModel::NotesColumn), 250);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Two rows with the same comment each show their own note.
        for (int row : {1, 0}) {
            const QRect r = list.JvListView1->visualRect(list.model().index(row, 0));
            QTest::mouseClick(list.JvListView1->viewport(), Qt::LeftButton, {}, r.center());
            QTRY_COMPARE(list.Memo1->toPlainText(), row == 1 ? QStringLiteral("note b") : QStringLiteral("note a"));
        }
    }

    void recordListDoubleClick_data()
    {
        QTest::addColumn<QString>("notes");   // which note windows exist
        QTest::addColumn<bool>("received");
        QTest::newRow("frmMemo shown") << "shown" << true;
        QTest::newRow("frmMemo hidden") << "hidden" << true;
        QTest::newRow("only frmMemo_1") << "numbered" << false;
    }

    void recordListDoubleClick()
    {
        QFETCH(QString, notes);
        QFETCH(bool, received);
        addRows({{"http://a.example/", "note a", "ca"}, {"http://b.example/", "note b", "cb"}});
        auto *first = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
        TfrmMemo *target = first;
        if (notes == QLatin1String("numbered")) {
            // Made while the first window still exists, so it gets the numbered name. Releasing
            // the first one then leaves no window called frmMemo.
            target = static_cast<TfrmMemo *>(TfrmMemo::Class().CreateInstance(nullptr, nullptr));
            first->Release();
            QCOMPARE(target->objectName(), QStringLiteral("frmMemo_1"));
        } else if (notes == QLatin1String("hidden")) {
            // Closing hides the window but keeps the object, which is still used below through
            // target and has to receive the note as well.
            first->close();
        }
        // Texts known beforehand, so an untouched window can be told from one that was filled with
        // nothing.
        target->memoOne->setPlainText(QStringLiteral("old"));
        target->Edit1->setText(QStringLiteral("old comment"));

        TListForm list(*m_table);
        QAbstractItemModelTester tester(const_cast<RecordListModel *>(&list.model()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QRect r = list.JvListView1->visualRect(list.model().index(1, 0));
        QTest::mouseClick(list.JvListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list.JvListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::qWait(20);
        QCOMPARE(target->memoOne->toPlainText(), received ? QStringLiteral("note b") : QStringLiteral("old"));
        QCOMPARE(target->Edit1->text(), received ? QStringLiteral("cb") : QStringLiteral("old comment"));
        // The list goes away once a note window has taken the record, and stays open when none
        // did.
        QCOMPARE(list.isVisible(), !received);
        QCOMPARE(m_errors, QStringList());
        // Lets go of the window so that it does not stay for the next data row, where the first
        // one made has to be called frmMemo again.
        target->Release();
    }
};

// Supplies main() with an application object and runs the slots in the order they are declared.
// The moc output is included after it because the class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_MAIN(TestLinkWindows)
#include "tst_linkwindows.moc"
