#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// One XML export (XmlExport::ExportDatabaseToXml) on a thread of its own, so the thread that
// starts it goes on with its events. Its signals arrive on that thread. Going, it stops the
// export and waits for its thread; the target is then as it was.
class XmlExportRun : public QObject
{
    Q_OBJECT

public:
    XmlExportRun(const QString &databasePath, const QString &fileName, const QLocale &locale,
                 QObject *parent = nullptr);
    ~XmlExportRun() override;

    void start();
    // Asks the export to stop. True when it stops, finished() following with the target
    // untouched and no file left; false when it was too late: the document was whole and had
    // begun to take the target's place, and finished() tells how that ended (written(), or
    // error() when the renaming failed).
    bool cancel();

    // After finished(): whether the file was written, and the error's text when it failed.
    bool written() const { return m_written; }
    QString error() const { return m_error; }

signals:
    void progressed(qint64 done, qint64 total);
    void finished();

private:
    void run();

    enum class Stage { Running, Cancelled, Replacing };

    const QString m_databasePath;
    const QString m_fileName;
    const QLocale m_locale;
    // Cancel and the replacing of the target each take the stage from Running; the first wins.
    std::atomic<Stage> m_stage = Stage::Running;
    std::atomic<bool> m_waitingForProgress = false;  // a progress report is on its way
    bool m_written = false;
    QString m_error;
    std::unique_ptr<QThread> m_thread;
};
