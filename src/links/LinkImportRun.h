#pragma once

#include "links/LinkImport.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class LinkImportSource;
class LinkImportSpool;
class QThread;

// One import (LinkImport) on a thread of its own, in two steps: the survey, then, once the
// user has seen its summary and chosen, the merge. Its signals arrive on the thread that made
// it, which goes on with its events meanwhile. Going, it stops the step running and waits for
// its thread; the table is then as it was.
class LinkImportRun : public QObject
{
    Q_OBJECT

public:
    // Makes a fresh reader of the file for each step; may throw AppError.
    using OpenSource = std::function<std::unique_ptr<LinkImportSource>()>;

    LinkImportRun(const QString &databasePath, OpenSource open, QObject *parent = nullptr);
    ~LinkImportRun() override;

    // Each runs on the thread and ends in finished(); one at a time. The merge stores the
    // records the survey kept (LinkImportSpool), so the file is read once.
    void startSurvey();
    void startMerge(LinkMerge::Choice choice);
    // Asks the running step to stop; finished() follows with nothing stored.
    void cancel();

    // After finished(): the survey's summary (none when it was stopped or failed), whether the
    // merge was stored, and the error's text when the step failed.
    const std::optional<LinkImportSummary> &summary() const { return m_summary; }
    bool stored() const { return m_stored; }
    QString error() const { return m_error; }

signals:
    void progressed(qint64 done, qint64 total);
    void finished();

private:
    void start(const OpenSource &open,
               const std::function<void(LinkImport &, LinkImportSource &, const LinkImport::Progress &)> &step);

    const QString m_databasePath;
    const OpenSource m_open;
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_waitingForProgress = false;  // a progress report is on its way
    std::optional<LinkImportSummary> m_summary;
    bool m_stored = false;
    QString m_error;
    std::unique_ptr<LinkImportSpool> m_spool;  // the survey's records, for the merge
    std::unique_ptr<QThread> m_thread;
};
