// Time from process start to the main window shown, with an empty link table and with
// 100 000 links. The parent starts itself as a child in each data folder and times the child
// from QProcess::start to its "shown" line; the child does what main() does up to the
// window being exposed on the platform (offscreen unless a display is set).

#include "app/MainForm.h"
#include "ui/FormList.h"
#include "store/LinkStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 7;
constexpr char ChildFlag[] = "--child";

int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FormList forms;
    TMainForm form;
    form.show();
    while (form.windowHandle() == nullptr || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("shown %d\n", form.LinkCache.count());
    std::fflush(stdout);
    return 0;
}

bool fillLinks(const QString &folder, int count)
{
    QDir::setCurrent(folder);
    {
        LinkTable table;
        LinkCache cache;
        LinkStore::OpenLinkStore(table, cache);
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(LinkStore::DatabaseFile, &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO LinkTable (Enscript, Disable, Link, MemoData, Comments) VALUES (0, 0, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const QByteArray link = QStringLiteral("https://site%1.example/page/%2").arg(i % 997).arg(i).toUtf8();
        const QByteArray memo = QStringLiteral("Note number %1 with a line of text").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, link.constData(), int(link.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, memo.constData(), int(memo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "comment", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString dde = root.filePath(QStringLiteral("dde"));
    QDir().mkpath(dde);
    QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), dde);

    std::printf("start-up to main window shown (%d runs each, ms)\n", Runs);
    for (int links : {0, 100000}) {
        const QString folder = root.filePath(QStringLiteral("links%1").arg(links));
        QDir().mkpath(folder);
        if (!fillLinks(folder, links)) {
            std::printf("could not fill %d links\n", links);
            return 1;
        }
        std::vector<double> times;
        for (int run = 0; run < Runs; ++run) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setWorkingDirectory(folder);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            QElapsedTimer clock;
            clock.start();
            child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildFlag)});
            while (!child.canReadLine() && child.waitForReadyRead(30000)) {
            }
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            const QByteArray line = child.readLine().trimmed();
            child.waitForFinished(30000);
            if (!line.startsWith("shown")) {
                std::printf("child failed: %s\n", child.readAllStandardError().constData());
                return 1;
            }
        }
        std::printf("  %6d links: median %.1f  min %.1f  max %.1f\n", links, percentile(times, 0.5),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
    return 0;
}
