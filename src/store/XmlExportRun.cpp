/*
 * Runs one export on a worker thread, with an atomic stage deciding whether a cancel or the
 * replacing of the target came first. start() launches run(), whose two callbacks report progress
 * and claim the stage for ExportDatabaseToXml. The result fields are plain, so they are to be read
 * only after finished().
 */
#include "store/XmlExportRun.h"

#include "platform/AppError.h"
#include "store/XmlExport.h"

#include <QThread>

XmlExportRun::XmlExportRun(const QString &databasePath, const QString &fileName, const QLocale &locale, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_fileName(fileName)
    , m_locale(locale)
{
}

XmlExportRun::~XmlExportRun()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void XmlExportRun::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    // Emitted from the thread's own end, after everything it wrote is in place.
    connect(m_thread.get(), &QThread::finished, this, &XmlExportRun::finished);
    m_thread->start();
}

bool XmlExportRun::cancel()
{
    // A failed exchange loads the current stage into `running`, so a repeated cancel still answers
    // true and only Replacing gives false.
    Stage running = Stage::Running;
    return m_stage.compare_exchange_strong(running, Stage::Cancelled) || running == Stage::Cancelled;
}

void XmlExportRun::run()
{
    const auto progress = [this](qint64 done, qint64 total) {
        // One report at a time: a receiver that falls behind is not flooded.
        if (!m_waitingForProgress.exchange(true)) {
            QMetaObject::invokeMethod(this, [this, done, total] {
                m_waitingForProgress = false;
                emit progressed(done, total);
            }, Qt::QueuedConnection);
        }
        return m_stage != Stage::Cancelled;
    };
    const auto mayReplace = [this] {
        Stage running = Stage::Running;
        return m_stage.compare_exchange_strong(running, Stage::Replacing);
    };
    // An exception that left the thread's function would end the program, so failures become text
    // here.
    try {
        m_written = XmlExport::ExportDatabaseToXml(m_databasePath, m_fileName, m_locale, progress, mayReplace);
    } catch (const AppError &error) {
        m_error = error.message();
    } catch (const std::exception &error) {
        m_error = QString::fromLocal8Bit(error.what());
    }
}
