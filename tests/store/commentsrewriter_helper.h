#pragma once

#include "store/DatabaseError.h"
#include "store/SqliteDatabase.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <thread>

// Another program on the same database file: on a thread and connection of its own it rewrites
// the Comments of every row with the round's number, one transaction after another, so that a
// reader that sees two rounds at once has read a torn state. Runs from its construction, which
// returns after its first commit, until stop() or its end.
class CommentsRewriter
{
public:
    explicit CommentsRewriter(const QString &databasePath)
        : m_writer([this, databasePath] { rewrite(databasePath); })
    {
        while (m_commits == 0 && !m_done)
            QThread::msleep(5);
    }

    ~CommentsRewriter() { stop(); }

    CommentsRewriter(const CommentsRewriter &) = delete;
    CommentsRewriter &operator=(const CommentsRewriter &) = delete;

    // Ends the rewriting; the commits it made.
    int stop()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
        return m_commits;
    }

private:
    void rewrite(const QString &databasePath)
    {
        try {
            SqliteDatabase db(databasePath, SqliteDatabase::OpenMode::ExistingFile);
            db.exec("PRAGMA busy_timeout = 10000");
            for (int round = 1; !m_stop; ++round) {
                try {
                    db.writeInTransaction([&db, round] {
                        db.exec(QByteArray("UPDATE LinkTable SET Comments = '") + QByteArray::number(round) + "'");
                    });
                    ++m_commits;
                } catch (const DatabaseError &) {
                    // Busy past the timeout: the next round tries again.
                }
            }
        } catch (const DatabaseError &) {
            // The file would not open: no commits, which the test sees.
        }
        m_done = true;
    }

    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_done = false;
    std::atomic<int> m_commits = 0;
    std::thread m_writer;
};
