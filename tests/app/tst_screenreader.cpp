/*
 * Opens the link manager on a private desktop and D-Bus session bus, has a separate Python process
 * read its controls over AT-SPI, and fails if one comes back without a name. main makes the
 * desktop and the bus before QApplication, since the bus address and Qt's accessibility switch
 * reach the application through environment variables. A missing tool ends as a skipped test; a
 * bus that did not start leaves its address empty and fails it. The reader's questions are
 * answered by this process, so the test keeps its event loop turning while it waits.
 */
#include "DesktopSession.h"
#include "MainFormFixture.h"
#include "links/TextForm.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Debian's own interpreter: python3-pyatspi is installed for it, not for others on the path.
constexpr char SystemPython[] = "/usr/bin/python3";
constexpr char BusLauncher[] = "/usr/libexec/at-spi-bus-launcher";

// A D-Bus session bus of the test's own, on which the accessibility bus is started on demand,
// as a desktop session does; made before the application, which looks for it once.
class SessionBus
{
public:
    SessionBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            m_skipReason = QStringLiteral("dbus-daemon is not installed (scripts/deps.sh test)");
            return;
        }
        if (!QFile::exists(QLatin1String(BusLauncher))) {
            m_skipReason = QStringLiteral("at-spi2-core is not installed (scripts/deps.sh test)");
            return;
        }
        if (QProcess::execute(QLatin1String(SystemPython), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0) {
            m_skipReason = QStringLiteral("python3-pyatspi is not installed (scripts/deps.sh test)");
            return;
        }
        // --nofork keeps the daemon a direct child, so that terminate() in the destructor reaches
        // it; --print-address=1 writes the address to standard output, where readLine() below
        // picks it up.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // Leaving here sets neither string: skipReason() stays empty and isRunning() false, which
        // the test takes as a failure, not as a skip.
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(DesktopSession::WaitMs))
            return;
        m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
        // Qt speaks to the bus only when a screen reader is said to run; say so.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    ~SessionBus()
    {
        // Without this the QProcess member would be destroyed with its process still running,
        // which kills the daemon outright.
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    QString skipReason() const { return m_skipReason; }
    bool isRunning() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_skipReason;
};

} // namespace

// The link manager as a screen reader reads it over AT-SPI, on a desktop of its own.
class TestScreenReader : public QObject
{
    Q_OBJECT

public:
    TestScreenReader(const DesktopSession &desktop, const SessionBus &bus)
        : m_desktop(desktop)
        , m_bus(bus)
    {
    }

private:
    const DesktopSession &m_desktop;
    const SessionBus &m_bus;
    FormList m_forms;

private slots:
    void linkManagerControlsAreNamed()
    {
        REQUIRE_DESKTOP(m_desktop);
        // Asked before isRunning(), since a skip leaves the address empty too; the other way
        // round, a missing package would fail the test.
        if (!m_bus.skipReason().isEmpty())
            QSKIP(qPrintable(m_bus.skipReason()));
        QVERIFY2(m_bus.isRunning(), "the session bus did not start");

        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        LinkTable table;
        LinkCache cache;
        LinkStore::OpenLinkStore(table, cache);
        LinkChanges changes(table, cache);
        table.BeginInsert();
        table.setFieldString(QStringLiteral("Link"), QStringLiteral("http://a.example/"));
        table.PostRow();
        cache.append(QStringLiteral("http://a.example/"));
        QWidget main;
        auto *radio = new QRadioButton(&main);
        auto *edit = new QLineEdit(&main);
        TTextInputForm manager({table, cache, changes, nullptr, radio, radio, edit, edit});
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manager));

        QProcess reader;
        reader.start(QLatin1String(SystemPython),
                     {QStringLiteral(PURLNOTE_SOURCE_DIR "/tests/app/atspi_controls.py"),
                      QString::number(QCoreApplication::applicationPid()), manager.windowTitle()});
        QVERIFY(reader.waitForStarted());
        // The reader's questions are answered from this event loop.
        QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 40000);
        const QString said = QString::fromUtf8(reader.readAllStandardError());
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0, qPrintable(said));

        QStringList names;
        QStringList unnamed;
        // A usable line is two fields with a tab between them, the second being the control's
        // name. The empty piece after the last newline splits into one part and is passed over; a
        // line that ends at its tab has two parts and an empty name, and goes to unnamed.
        for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() != 2)
                continue;
            const QString name = QString::fromUtf8(parts[1]).trimmed();
            if (name.isEmpty())
                unnamed << QString::fromUtf8(parts[0]);
            else
                names << name;
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + unnamed.join(u',') + QStringLiteral("; named: ") + names.join(u',')));
        // Output with no usable line would pass the check above with both lists empty; asking for
        // these names catches that.
        for (const char *wanted : {"New Internet Address", "Edit Address", "Delete Address", "Scroll Lines Up",
                                   "Scroll Lines Down", "Filter", "Links", "Note"})
            QVERIFY2(names.contains(QLatin1String(wanted)), qPrintable(wanted + QStringLiteral(" in ") + names.join(u',')));
    }
};

int main(int argc, char **argv)
{
    // Destruction runs the other way: the test and the application go first, then the daemon, then
    // the desktop.
    DesktopSession desktop;
    SessionBus bus;
    desktop.useForApplication();
    QApplication app(argc, argv);
    TestScreenReader test(desktop, bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenreader.moc"
