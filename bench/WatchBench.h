#pragma once

// What the watcher's benchmarks share: a private conversation folder for their fake browsers,
// waiting on the event loop for a condition, and the CPU time of the calling thread.

#include "note/MemoForm.h"
#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "ui/ErrorBox.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>

namespace WatchBench {

// Works in `root` and has both the program and the fake browsers put their sockets in a
// private folder of it; gives that folder.
inline QString useConversationFolder(const QTemporaryDir &root)
{
    QDir::setCurrent(root.path());
    const QString dde = root.filePath(QStringLiteral("dde"));
    QDir().mkpath(dde);
    QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PURLNOTE_DDE_DIR", dde.toUtf8());
    return dde;
}

// Before the application object: the offscreen platform where there is no display.
inline void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// An error box would wait for an answer nobody gives: its text is printed instead.
inline void printErrors()
{
    ErrorBox::setPresenter([](const QString &text) { std::printf("error: %s\n", qPrintable(text)); });
}

// Makes the link table in the working folder with `count` stored pages, each with a note.
inline void storePages(int count, const std::function<QString(int)> &pageAddress)
{
    LinkTable table;
    LinkCache cache;
    LinkStore::OpenLinkStore(table, cache);
    for (int i = 0; i < count; ++i) {
        table.BeginInsert();
        table.setFieldString(QStringLiteral("Link"), pageAddress(i));
        table.setFieldString(QStringLiteral("MemoData"), QStringLiteral("note %1").arg(i));
        table.PostRow();
    }
}

// Runs the event loop until `done` holds or `timeoutMs` has passed.
inline void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool mapped(const TfrmMemo *note)
{
    return note && note->isVisible() && note->windowHandle() && note->windowHandle()->isExposed();
}

inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace WatchBench
