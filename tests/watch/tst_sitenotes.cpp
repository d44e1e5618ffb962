/*
 * Runs the main form's watcher against two fake browsers and checks which note window each side
 * shows when stored links end in an asterisk. Most cases are data: a row holds a list of steps,
 * and for each step the runner changes the pages or issues a command, fires one tick by hand, then
 * compares the visible note and the identity of its window. A separate test adds such a link
 * through the nested modal dialogs instead of the store. The form's own timer is stopped in both
 * tests, because the expected results count ticks exactly.
 */
#include "fakebrowser_helper.h"

#include "MainFormFixture.h"
#include "StoredLinks.h"
#include "ModalDriver.h"
#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "store/LinkStore.h"
#include "ui/FormList.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// The pages of the script; every bank page lies within the bank's site link.
constexpr char Bank[] = "https://bank.example/";
// The host is in capitals on purpose: the scripts expect this page to keep the bank note, so the
// match must ignore letter case in the host.
constexpr char BankAccount[] = "https://BANK.example/account?id=1";
constexpr char BankLogin[] = "https://bank.example/login";
constexpr char BankDocs[] = "https://bank.example/docs/a.html";
constexpr char BankClosed[] = "https://bank.example/closed/x";
constexpr char Shop[] = "https://shop.example/cart";
constexpr char Noted[] = "http://127.0.0.1/noted";
constexpr char Plain[] = "http://127.0.0.1/plain";
// Actions instead of a page.
constexpr char Again[] = "again";  // the "Trigger again" command
// Needs a note to exist already, since give() calls close() on it without a null test.
constexpr char Close[] = "close";  // the user closes the side's note

struct LinkRow
{
    const char *link;
    const char *memo;
    // A disabled row still claims its pages: on /closed/x the scripts expect no note at all, not
    // the bank row's.
    bool disabled;
};

// The rows overlap, with the widest one first. Taking the first match in this order would show
// "bank" on the login page, while the scripts expect "login"; likewise "docs" for the longer site
// link.
constexpr LinkRow Links[] = {
    {"https://bank.example/*", "bank", false},
    {"https://bank.example/login", "login", false},
    {"https://bank.example/docs/*", "docs", false},
    {"https://bank.example/closed/*", "closed", true},
    {"https://SHOP.example/*", "shop", false},
    {"http://127.0.0.1/noted", "noted", false},
};

// One tick: what each side is given first (a page, an action, or nothing), then the text of
// the side's visible note after the tick ("" none); a trailing "=" asks for the window of the
// step before, "+" for another one.
struct Step
{
    // A null pointer leaves the side on the page it already has, so a page stays in force over the
    // following steps.
    const char *ie;
    const char *fireFox;
    // Without a trailing sign either window is accepted and only the text counts: "bank" passes
    // for a kept note and for a new one.
    const char *ieNote;
    const char *fireFoxNote;
};
using Script = QList<Step>;

void addLinks()
{
    // The empty third text is the row's comment, which these tests do not compare.
    for (const LinkRow &row : Links)
        StoredLinks::add({{QString::fromUtf8(row.link), QString::fromUtf8(row.memo), QString(), row.disabled}});
}

} // namespace

// Lets addColumn and QFETCH carry a whole script as one test-data value; the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(Script)

// Notes of site links through the real watcher, tick by tick, each side served by a browser
// of its own.
class TestSiteNotes : public QObject
{
    Q_OBJECT

private:
    FormList m_forms;

    // Applies one side's part of a step before the tick.
    static void give(const char *what, FakeBrowser &browser, TMainForm &form, QPointer<TfrmMemo> note)
    {
        if (what == nullptr)
            return;
        // This command belongs to the form and not to one side, so the browser and note arguments
        // play no part in it.
        if (qstrcmp(what, Again) == 0)
            form.rigeragain1Click();
        else if (qstrcmp(what, Close) == 0)
            note->close();
        else
            browser.setPage(QString::fromUtf8(what));
    }

    // Splits the expectation into text and window sign, then compares both. For "bank+" the text
    // is "bank" and the window must differ from the one before the tick; an empty expectation has
    // no sign and just requires that nothing is visible.
    static bool noteIs(const char *expected, const QPointer<TfrmMemo> &note, const TfrmMemo *before,
                       QString &seen)
    {
        QString text = QString::fromUtf8(expected);
        const QChar window = text.isEmpty() ? QChar() : text.back();
        if (window == u'=' || window == u'+')
            text.chop(1);
        // A hidden note and no note at all both read as empty, so a script cannot tell them apart.
        seen = note && note->isVisible() ? note->memoOne->toPlainText() : QString();
        if (window == u'=')
            return seen == text && note.data() == before;
        if (window == u'+')
            return seen == text && note.data() != before;
        return seen == text;
    }

private slots:
    // Qt Test calls this after each test function and data row, even when a failed check returned
    // early, so a leftover wait for a dialog does not reach into the next test.
    void cleanup() { stopWaitingForModals(); }

    // A site link typed into the link editor is stored as any link, and the watcher's next
    // tick after the manager closes takes it up for every page of the site.
    void siteLinkAddedInTheEditor()
    {
        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QLatin1String(BankAccount));
        TMainForm form;
        form.Timer1->stop();
        // No link covers the page yet, so nothing opens, but the address is now known to the side.
        // That is why a single tick is enough to show the note later.
        form.Timer1Timer();
        QVERIFY(!form.IENote);

        // Both handlers are set up before the call that opens their dialog, because a modal dialog
        // does not return until it is closed. The inner one fills in and confirms the editor; only
        // then does reject() close the manager and let trigger() return.
        auto manager = whenModal<TTextInputForm>([&](TTextInputForm *m) {
            whenModal<TEditLnk>([&](TEditLnk *e) {
                e->edText->setText(QStringLiteral("https://bank.example/*"));
                e->Memo1->setPlainText(QStringLiteral("whole bank"));
                e->Button1->click();
            });
            m->NEWtoolbarClick();
            m->reject();
        });
        form.DataBase1->trigger();
        QVERIFY(*manager);
        // The link is kept as typed, asterisk included, and stands first because this test adds no
        // others.
        QCOMPARE(form.LinkCache.indexOf(QStringLiteral("https://bank.example/*")), 0);

        // Whether or not the command set the timer going again, the next tick must be the test's
        // own.
        form.Timer1->stop();
        form.Timer1Timer();
        QVERIFY(form.IENote && form.IENote->isVisible());
        QCOMPARE(form.IENote->memoOne->toPlainText(), QStringLiteral("whole bank"));
        // A changed address normally hides the note on its first tick; here the same link covers
        // both pages, so the note must still be visible.
        ie.setPage(QLatin1String(Bank));
        form.Timer1Timer();
        QVERIFY(form.IENote && form.IENote->isVisible());
        QCOMPARE(fixture.errors, QStringList());
    }

    void tick_data()
    {
        QTest::addColumn<Script>("script");
        // Arriving takes two ticks: the first only registers the new address, the second shows the
        // note in another window. Moves within the site keep that window, and leaving hides it at
        // once.
        QTest::newRow("enter the site, move within it, leave it")
            << Script{{Bank, nullptr, "", ""},         {nullptr, nullptr, "bank+", ""}, {nullptr, nullptr, "bank=", ""},
                      {BankAccount, nullptr, "bank=", ""}, {Bank, nullptr, "bank=", ""},  {Plain, nullptr, "", ""},
                      {nullptr, nullptr, "", ""}};
        QTest::newRow("exact page inside the site, then back to the site")
            << Script{{Bank, nullptr, "", ""},          {nullptr, nullptr, "bank", ""}, {BankLogin, nullptr, "", ""},
                      {nullptr, nullptr, "login+", ""}, {BankAccount, nullptr, "", ""}, {nullptr, nullptr, "bank+", ""},
                      {Bank, nullptr, "bank=", ""}};
        QTest::newRow("longer site link inside the site")
            << Script{{Bank, nullptr, "", ""},         {nullptr, nullptr, "bank", ""}, {BankDocs, nullptr, "", ""},
                      {nullptr, nullptr, "docs+", ""}, {Bank, nullptr, "", ""},        {nullptr, nullptr, "bank+", ""}};
        // The two idle ticks on the closed page show that the bank note does not come back late.
        // Returning then takes two ticks again, as for a fresh arrival.
        QTest::newRow("disabled longer site link opens nothing, hands nothing on")
            << Script{{Bank, nullptr, "", ""},  {nullptr, nullptr, "bank", ""}, {BankClosed, nullptr, "", ""},
                      {nullptr, nullptr, "", ""}, {nullptr, nullptr, "", ""},   {Bank, nullptr, "", ""},
                      {nullptr, nullptr, "bank", ""}};
        QTest::newRow("straight into another site")
            << Script{{Bank, nullptr, "", ""}, {nullptr, nullptr, "bank", ""}, {Shop, nullptr, "", ""},
                      {nullptr, nullptr, "shop+", ""}};
        // The command shows its new window on the same tick, since the address has not changed.
        QTest::newRow("trigger again opens a fresh note, on the page or on the next")
            << Script{{Bank, nullptr, "", ""},           {nullptr, nullptr, "bank", ""},
                      {Again, nullptr, "bank+", ""},     {nullptr, nullptr, "bank=", ""},
                      {BankAccount, nullptr, "bank=", ""}, {Again, nullptr, "bank+", ""}};
        QTest::newRow("trigger again, then a page of the site on the same tick")
            << Script{{Bank, nullptr, "", ""}, {nullptr, nullptr, "bank", ""}, {Again, nullptr, "bank+", ""},
                      {BankAccount, nullptr, "bank=", ""}};
        // Closing holds for the link, not just the page: another bank page does not reopen the
        // note, but leaving the site and returning does.
        QTest::newRow("a closed site note stays away within the site")
            << Script{{Bank, nullptr, "", ""},          {nullptr, nullptr, "bank", ""}, {Close, nullptr, "", ""},
                      {BankAccount, nullptr, "", ""},   {nullptr, nullptr, "", ""},     {Plain, nullptr, "", ""},
                      {Bank, nullptr, "", ""},          {nullptr, nullptr, "bank+", ""}};
        QTest::newRow("exact link notes as before")
            << Script{{Noted, nullptr, "", ""}, {nullptr, nullptr, "noted", ""}, {Bank, nullptr, "", ""},
                      {nullptr, nullptr, "bank+", ""}, {Noted, nullptr, "", ""}, {nullptr, nullptr, "noted+", ""},
                      {Plain, nullptr, "", ""}};
        // The sides hold separate notes and addresses: Firefox leaves the bank and enters the shop
        // while the other side keeps its bank window.
        QTest::newRow("the other side on its own")
            << Script{{Bank, Bank, "", ""},                {nullptr, nullptr, "bank", "bank"},
                      {BankAccount, Plain, "bank=", ""},   {nullptr, Shop, "bank=", ""},
                      {nullptr, nullptr, "bank=", "shop"}, {Plain, BankLogin, "", ""},
                      {nullptr, nullptr, "", "login"}};
    }

    void tick()
    {
        QFETCH(Script, script);
        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        addLinks();
        FakeBrowser ie(QStringLiteral("IExplore"));
        FakeBrowser fireFox(QStringLiteral("FireFox"));
        QVERIFY(ie.start());
        QVERIFY(fireFox.start());
        ie.setPage(QString());
        fireFox.setPage(QString());
        // Created after both servers listen, so that the constructor finds them; a browser started
        // later is only taken up from the event loop, which this test does not run.
        TMainForm form;
        form.Timer1->stop(); // the test drives the ticks
        QVERIFY(form.IEConnected && form.FireFoxConnected);

        for (qsizetype i = 0; i < script.size(); ++i) {
            const Step &step = script.at(i);
            // A QPointer turns null if the tick frees the window, so a new note that happens to
            // get the same memory address is not mistaken for the old one.
            const QPointer<TfrmMemo> ieBefore = form.IENote;
            const QPointer<TfrmMemo> fireFoxBefore = form.FireFoxNote;
            give(step.ie, ie, form, form.IENote);
            give(step.fireFox, fireFox, form, form.FireFoxNote);
            // The checks follow without running the event loop, so both fake browsers have to
            // answer within the time the tick itself waits.
            form.Timer1Timer();
            QString seen;
            QVERIFY2(noteIs(step.ieNote, form.IENote, ieBefore, seen),
                     qPrintable(QStringLiteral("step %1, IE side: \"%2\" shown").arg(i + 1).arg(seen)));
            QVERIFY2(noteIs(step.fireFoxNote, form.FireFoxNote, fireFoxBefore, seen),
                     qPrintable(QStringLiteral("step %1, Firefox side: \"%2\" shown").arg(i + 1).arg(seen)));
        }
        QCOMPARE(fixture.errors, QStringList());
    }
};

QTEST_MAIN(TestSiteNotes)
#include "tst_sitenotes.moc"
