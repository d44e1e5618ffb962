#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "StoredLinks.h"

#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/TextForm.h"
#include "settings/OptionsForm.h"
#include "ui/FormList.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

constexpr char Page[] = "http://example.com/page";
constexpr char Title[] = "The page";

// What the link editor showed when it came, and what was open around it.
struct EditorSeen
{
    bool newMode = false;
    QString link;
    QString comments;
    QString note;
    bool managerOpen = false;
};

// Answers the next link editor after noting what it shows; `answer` gets it before the click.
std::shared_ptr<bool> answerEditor(EditorSeen &seen, bool ok, const std::function<void(TEditLnk *)> &answer = {})
{
    return whenModal<TEditLnk>([&seen, ok, answer](TEditLnk *editor) {
        seen = {LinkEditorNewMode, editor->edText->text(), editor->Comments->text(), editor->Memo1->toPlainText(),
                TTextInputForm::openWindow() != nullptr};
        if (answer)
            answer(editor);
        (ok ? editor->Button1 : editor->Button2)->click();
    });
}

} // namespace

// A page to note from `purlnote --add`, as the main window takes it: in the link manager,
// through its own NEW and EDIT, after whatever modal window was open.
class TestLinkRequest : public QObject
{
    Q_OBJECT

private:
    FormList m_forms;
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

    void newAddress_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK stores it") << true;
        QTest::newRow("Cancel stores nothing") << false;
    }

    // The request's address wins over the browser address a radio button would copy; the
    // manager opened for it closes after the editor, and the watcher runs again.
    void newAddress()
    {
        QFETCH(bool, ok);
        TMainForm form;
        form.RadioButton1->setChecked(true);
        form.Edit1->setText(QStringLiteral("http://browser.example/"));
        EditorSeen seen;
        const auto came = answerEditor(seen, ok, [](TEditLnk *e) { e->Memo1->setPlainText(QStringLiteral("my note")); });
        form.LinkRequested({QLatin1String(Page), QLatin1String(Title)});
        QVERIFY2(!*came, "taken inside the call that brought it");
        QTRY_VERIFY(*came);
        QVERIFY(seen.newMode);
        QCOMPARE(seen.link, QLatin1String(Page));
        QCOMPARE(seen.comments, QLatin1String(Title));
        QVERIFY(seen.managerOpen);
        QTRY_VERIFY(!TTextInputForm::openWindow());
        QVERIFY(form.Timer1->isActive());
        const QStringList expected = ok ? QStringList{QStringLiteral("%1|my note|%2").arg(Page, Title)} : QStringList{};
        QCOMPARE(StoredLinks::rows(form.ADOTable1), expected);
        QCOMPARE(form.LinkCache.count(), expected.size());
        QCOMPARE(m_fixture->errors, QStringList());
    }

    void storedAddressOpensEditOnItsRow_data()
    {
        QTest::addColumn<bool>("storedWhileRunning");
        QTest::newRow("stored before the start") << false;
        QTest::newRow("stored by another program while running") << true;
    }

    // The caption search ignores case and sees the file as it is now: EDIT opens on the stored
    // row as it is, title unused.
    void storedAddressOpensEditOnItsRow()
    {
        QFETCH(bool, storedWhileRunning);
        StoredLinks::add(QStringLiteral("http://other.example/"), QStringLiteral("other note"), QString());
        std::unique_ptr<TMainForm> started;
        if (storedWhileRunning)
            started = std::make_unique<TMainForm>();
        StoredLinks::add(QLatin1String(Page), QStringLiteral("old note"), QStringLiteral("old comment"));
        if (!started)
            started = std::make_unique<TMainForm>();
        TMainForm &form = *started;
        EditorSeen seen;
        const auto came = answerEditor(seen, true, [](TEditLnk *e) { e->Memo1->setPlainText(QStringLiteral("new note")); });
        form.LinkRequested({QString::fromLatin1(Page).toUpper(), QLatin1String(Title)});
        QTRY_VERIFY(*came);
        QVERIFY(!seen.newMode);
        QCOMPARE(seen.link, QLatin1String(Page));
        QCOMPARE(seen.note, QStringLiteral("old note"));
        QCOMPARE(seen.comments, QStringLiteral("old comment"));
        QTRY_VERIFY(!TTextInputForm::openWindow());
        QCOMPARE(StoredLinks::rows(form.ADOTable1),
                 (QStringList{QStringLiteral("http://other.example/|other note|"),
                              QStringLiteral("%1|new note|old comment").arg(Page)}));
    }

    // A request while Options is open waits for it: nothing comes up over it, and the
    // editor comes once it is closed.
    void requestWhileOptionsOpen()
    {
        TMainForm form;
        EditorSeen seen;
        bool optionsOpenAtEditor = false;
        const auto editor = answerEditor(seen, true, [&](TEditLnk *) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            optionsOpenAtEditor = std::any_of(windows.cbegin(), windows.cend(), [](QWidget *w) {
                return qobject_cast<TOptionsForm *>(w) && w->isVisible();
            });
        });
        bool managerWhileOptions = true;
        const auto options = whenModal<TOptionsForm>([&](TOptionsForm *dialog) {
            form.LinkRequested({QLatin1String(Page), QLatin1String(Title)});
            QTest::qWait(300);
            managerWhileOptions = TTextInputForm::openWindow() != nullptr || *editor;
            dialog->close();
        });
        form.Options6->trigger();
        QVERIFY(*options);
        QVERIFY(!managerWhileOptions);
        QTRY_VERIFY(*editor);
        QVERIFY(!optionsOpenAtEditor);
        QCOMPARE(seen.link, QLatin1String(Page));
        QTRY_VERIFY(!TTextInputForm::openWindow());
        QCOMPARE(StoredLinks::rows(form.ADOTable1), QStringList{QStringLiteral("%1||%2").arg(Page, Title)});
    }

    // In a manager the user opened, a request waits for the user's own editor, then runs in
    // that manager, which stays open.
    void requestWhileUsersEditorOpen()
    {
        TMainForm form;
        EditorSeen users;
        EditorSeen requested;
        bool managerStayed = false;
        std::shared_ptr<bool> second;
        const auto manager = whenModal<TTextInputForm>([&](TTextInputForm *m) {
            const auto first = answerEditor(users, false, [&](TEditLnk *) {
                form.LinkRequested({QLatin1String(Page), QLatin1String(Title)});
                QTest::qWait(200);
                second = answerEditor(requested, true);
            });
            m->NEWtoolbarClick();
            QTRY_VERIFY(second && *second);
            managerStayed = TTextInputForm::openWindow() == m && m->isVisible();
            m->reject();
        });
        form.DataBase1->trigger();
        QVERIFY(*manager);
        QVERIFY(second && *second);
        QCOMPARE(users.link, QString());
        QCOMPARE(requested.link, QLatin1String(Page));
        QVERIFY(requested.newMode);
        QVERIFY(managerStayed);
        QCOMPARE(StoredLinks::rows(form.ADOTable1), QStringList{QStringLiteral("%1||%2").arg(Page, Title)});
    }

    // Two requests in a row: each gets its own editor, in order.
    void requestsInOrder()
    {
        TMainForm form;
        QStringList offered;
        std::function<void()> arm = [&] {
            whenModal<TEditLnk>([&](TEditLnk *e) {
                offered << e->edText->text();
                e->Button2->click();
                if (offered.size() < 2)
                    arm();
            });
        };
        arm();
        form.LinkRequested({QStringLiteral("http://one.example/"), QString()});
        form.LinkRequested({QStringLiteral("http://two.example/"), QString()});
        QTRY_COMPARE(offered.size(), 2);
        QCOMPARE(offered, (QStringList{QStringLiteral("http://one.example/"), QStringLiteral("http://two.example/")}));
        QTRY_VERIFY(!TTextInputForm::openWindow());
    }

    // After a failed start there is no table to store in: the user is told, nothing opens.
    void noTableSaysSo()
    {
        QDir().mkpath(QStringLiteral("Data"));
        {
            QFile file(QStringLiteral("Data/LinkData.mdb"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("this is not a database, just text\n").repeated(64));
        }
        TMainForm form;
        QCOMPARE(m_fixture->errors.size(), 1);
        const auto editor = whenModal<QDialog>([](QDialog *d) { d->reject(); });
        form.LinkRequested({QLatin1String(Page), QString()});
        QTRY_COMPARE(m_fixture->errors.size(), 2);
        QCOMPARE(m_fixture->errors.last(), QStringLiteral("%1 cannot be noted: the link table is not open.").arg(Page));
        QTest::qWait(50);
        QVERIFY(!*editor);
    }
};

QTEST_MAIN(TestLinkRequest)
#include "tst_linkrequest.moc"
