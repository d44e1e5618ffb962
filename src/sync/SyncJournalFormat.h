#pragma once

#include "sync/SyncEntry.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QString>

#include <optional>

// One line of a journal or snapshot file: a JSON object in UTF-8 ended by "\n". The first line
// of a file is its header; every other line is one entry. The rule alone, with no file behind it.
class SyncJournalFormat
{
    Q_DECLARE_TR_FUNCTIONS(SyncJournalFormat)

public:
    // The format this program writes and reads. A file of a higher format is not read.
    static constexpr int Format = 1;
    // A line longer than this is damage, not data: no entry of ours comes near it.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;
    // An entry whose clock is further ahead of this computer's wall clock is refused, so that
    // one computer with a wrong clock cannot win every later change for good.
    static constexpr qint64 MaxClockLeadMs = 24LL * 60 * 60 * 1000;

    enum class Kind { Changes, Snapshot };

    struct Header
    {
        Kind kind = Kind::Changes;
        QString computer;
        qint64 generation = 1;  // a snapshot of generation N holds every change before journal N
        bool operator==(const Header &) const = default;
    };

    static QByteArray encodeHeader(const Header &header);
    static QByteArray encodeEntry(const SyncEntry &entry);

    // Both give nullopt with the reason in `error` for a line that is not one of ours.
    static std::optional<Header> decodeHeader(QByteArrayView line, QString &error);
    // `wallNow`: this computer's clock in ms; an entry too far ahead of it is refused.
    static std::optional<SyncEntry> decodeEntry(QByteArrayView line, qint64 wallNow, QString &error);

    // A computer id or a row's sync id: a UUID in its lower-case text form without braces.
    static bool isId(const QString &text);
    // The file names of a computer: "purlnote-<id>.changes" and "purlnote-<id>.snapshot".
    static QString journalName(const QString &computer);
    static QString snapshotName(const QString &computer);
    // The computer whose journal or snapshot `fileName` is; empty for any other file.
    static QString computerOf(const QString &fileName);
};
