// The main window watching a real headless browser through the real extension and bridge:
// a stored address opens its note, moving on hides it, closing the browser leaves the side
// not connected with the address and note it had.
#include "../bridge/headlessbrowser_helper.h"
#include "../bridge/pageserver_helper.h"

#include "ui/ErrorBox.h"
#include "StoredLinks.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "note/MemoForm.h"
#include "platform/ConversationFolder.h"
#include "platform/ConversationClient.h"
#include "settings/SettingsFile.h"
#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(HeadlessBrowser::Kind)

namespace {

constexpr int StartTimeoutMs = 90000;
constexpr int StepTimeoutMs = 30000;
// Long enough for the watcher's 50 ms timer to tick many times.
constexpr int SettleMs = 1000;

const QString FirstPage = QStringLiteral("/noted.html");
const QString SecondPage = QStringLiteral("/plain.html");
const QString Note = QStringLiteral("Remember the meeting notes");
const QString Comment = QStringLiteral("from the first page");

void addLink(const QString &link)
{
    StoredLinks::add(link, Note, Comment);
}

// Until the bridge answers with the page: the main window connects only at its creation.
bool waitUntilServed(const QString &service, const QByteArray &reply, int ms)
{
    ConversationClient probe;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if ((probe.isOpen() || probe.open(service, QStringLiteral("WWW_GetWindowInfo")))
            && probe.request(QStringLiteral("-1")) == reply)
            return true;
        QTest::qWait(100);
    }
    return false;
}

} // namespace

class TestRealBrowsers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noteFollowsTheBrowser_data();
    void noteFollowsTheBrowser();

private:
    FormList m_forms;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    QStringList m_errors;
};

void TestRealBrowsers::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QString dde = m_dir->filePath(QStringLiteral("dde"));
    QVERIFY(QDir().mkpath(dde));
    QVERIFY(QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PURLNOTE_DDE_DIR", dde.toLocal8Bit());
    QFile::remove(settingsFileNameFor(QCoreApplication::applicationFilePath()));
    m_errors.clear();
    ErrorBox::setPresenter([this](const QString &text) { m_errors << text; });
}

void TestRealBrowsers::cleanup()
{
    QCOMPARE(m_errors, QStringList());
    ErrorBox::setPresenter({});
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void TestRealBrowsers::noteFollowsTheBrowser_data()
{
    QTest::addColumn<HeadlessBrowser::Kind>("kind");
    QTest::newRow("Chromium") << HeadlessBrowser::Kind::Chromium;
    QTest::newRow("Firefox") << HeadlessBrowser::Kind::Firefox;
}

void TestRealBrowsers::noteFollowsTheBrowser()
{
    QFETCH(HeadlessBrowser::Kind, kind);
    const bool isIE = kind == HeadlessBrowser::Kind::Chromium;

    HeadlessBrowser browser(kind, QStringLiteral(PURLNOTE_BRIDGE_EXE), QStringLiteral(PURLNOTE_SOURCE_DIR));
    if (browser.executable().isEmpty())
        QSKIP(qPrintable(browser.name() + QStringLiteral(" is not installed (scripts/deps.sh test installs it)")));
    QVERIFY2(browser.prepare(qEnvironmentVariable("PURLNOTE_DDE_DIR")), qPrintable(browser.error()));

    PageServer pages;
    QVERIFY(pages.listen());
    pages.addPage(FirstPage, QStringLiteral("Noted page"));
    pages.addPage(SecondPage, QStringLiteral("Plain page"));
    const QString first = pages.url(FirstPage);
    const QString second = pages.url(SecondPage);
    addLink(first);

    QVERIFY2(browser.start(first), qPrintable(browser.error()));
    QVERIFY2(waitUntilServed(browser.service(), '"' + first.toUtf8() + "\",\"Noted page\"", StartTimeoutMs),
             qPrintable(browser.logTail()));

    TMainForm form;
    QVERIFY(form.Timer1->isActive());
    QLineEdit *edit = isIE ? form.Edit1 : form.Edit2;
    QPointer<TfrmMemo> &note = isIE ? form.IENote : form.FireFoxNote;
    bool &shown = isIE ? form.IENoteShown : form.FireFoxNoteShown;
    QCOMPARE(isIE ? form.IEConnected : form.FireFoxConnected, true);
    // The other browser is not running.
    QCOMPARE((isIE ? form.Edit2 : form.Edit1)->text(), isIE ? QStringLiteral("No FireFox Open") : QStringLiteral("No IE Open"));

    // The stored address opens its note with the side's caption and the row's texts.
    QTRY_VERIFY_WITH_TIMEOUT(note && note->isVisible(), StepTimeoutMs);
    QCOMPARE(edit->text(), first);
    QCOMPARE(note->windowTitle(), isIE ? QStringLiteral("This is Internet Explorer Data")
                                       : QStringLiteral("This is Fire Fox Data"));
    QCOMPARE(note->memoOne->toPlainText(), Note);
    QCOMPARE(note->Edit1->text(), Comment);
    QVERIFY(shown);

    // Another page: the address edit follows, the note hides, the side is re-armed.
    pages.releaseNext(FirstPage, second);
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), second, StepTimeoutMs);
    QVERIFY(note);
    QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), StepTimeoutMs);
    QVERIFY(!shown);

    // The browser closes: its bridge goes, the side keeps what it showed and is no longer
    // connected. A tick whose first request the bridge still answers and whose second it does
    // not shows the empty address, so the watcher waits until the bridge has gone.
    const QString socket = ConversationFolder::socketPath(browser.service());
    form.Timer1->stop();
    browser.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(socket), StepTimeoutMs);
    form.Timer1->start();
    QTRY_COMPARE_WITH_TIMEOUT(isIE ? form.IEConnected : form.FireFoxConnected, false, StepTimeoutMs);
    QTest::qWait(SettleMs);
    QCOMPARE(edit->text(), second);
    QVERIFY(note);

    // Until Reconnect, which finds nobody.
    form.Reconnect1Click();
    QCOMPARE(edit->text(), isIE ? QStringLiteral("No IE Open") : QStringLiteral("No FireFox Open"));
    QCOMPARE(isIE ? form.IEConnected : form.FireFoxConnected, false);

    // The browser started again: its bridge is taken up as soon as it listens, and the stored
    // address it opens shows its note, with no Reconnect.
    QVERIFY2(browser.start(first), qPrintable(browser.error()));
    QTRY_VERIFY2_WITH_TIMEOUT(note && note->isVisible() && edit->text() == first, qPrintable(browser.logTail()),
                              StartTimeoutMs);
    QVERIFY(isIE ? form.IEConnected : form.FireFoxConnected);
}

QTEST_MAIN(TestRealBrowsers)
#include "tst_realbrowsers.moc"
