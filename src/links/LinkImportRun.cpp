/*
 * Runs the steps of an import on a worker thread, one at a time. startSurvey() and startMerge()
 * each hand start() a source opener and a step; the thread start() makes opens the database and
 * the source, runs the step and turns an exception into m_error. The survey fills m_spool and the
 * merge reads it back, so a merge needs a survey before it. The results are plain members written
 * by the worker, to be read only once finished() has arrived.
 */
#include "links/LinkImportRun.h"

#include "platform/AppError.h"
#include "store/LinkImportSource.h"
#include "store/LinkImportSpool.h"

#include <QCoreApplication>
#include <QThread>

LinkImportRun::LinkImportRun(const QString &databasePath, OpenSource open, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_open(std::move(open))
{
}

LinkImportRun::~LinkImportRun()
{
    // The thread's body uses this object's members, so it must have ended before they go.
    cancel();
    if (m_thread)
        m_thread->wait();
}

void LinkImportRun::cancel()
{
    m_cancelled = true;
}

void LinkImportRun::startSurvey()
{
    start(m_open, [this](LinkImport &import, LinkImportSource &source, const LinkImport::Progress &progress) {
        m_spool = std::make_unique<LinkImportSpool>();
        m_summary = import.survey(source, progress, m_spool.get());
    });
}

void LinkImportRun::startMerge(LinkMerge::Choice choice)
{
    // m_spool is tested on the worker, inside start()'s try, so a merge without a survey ends in
    // m_error and finished() and throws nothing at the caller.
    const OpenSource kept = [this]() -> std::unique_ptr<LinkImportSource> {
        if (!m_spool)
            throw AppError(QCoreApplication::translate("LinkImportRun", "There is nothing surveyed to import."));
        return m_spool->reader();
    };
    start(kept, [this, choice](LinkImport &import, LinkImportSource &source, const LinkImport::Progress &progress) {
        m_stored = import.apply(source, choice, progress);
    });
}

void LinkImportRun::start(const OpenSource &open,
                          const std::function<void(LinkImport &, LinkImportSource &, const LinkImport::Progress &)> &step)
{
    // A step still running is waited for, not cancelled: two at once would write the same members.
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    m_cancelled = false;
    m_error.clear();
    m_thread.reset(QThread::create([this, open, step] {
        const auto progress = [this](qint64 done, qint64 total) {
            // One report at a time: a receiver that falls behind is not flooded.
            if (!m_waitingForProgress.exchange(true)) {
                QMetaObject::invokeMethod(this, [this, done, total] {
                    // Cleared on the receiving thread, so the worker queues another report only
                    // after this one was taken up.
                    m_waitingForProgress = false;
                    emit progressed(done, total);
                }, Qt::QueuedConnection);
            }
            return !m_cancelled;
        };
        try {
            LinkImport import(m_databasePath);
            const std::unique_ptr<LinkImportSource> source = open();
            step(import, *source, progress);
        } catch (const AppError &error) {
            m_error = error.message();
        } catch (const std::exception &error) {
            m_error = QString::fromLocal8Bit(error.what());
        }
    }));
    // Emitted from the thread's own end, after everything it wrote is in place.
    connect(m_thread.get(), &QThread::finished, this, &LinkImportRun::finished);
    m_thread->start();
}
