#pragma once

#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A temporary working folder made current, with the link store opened below it as at start-up.
class StoreFolder
{
public:
    StoreFolder()
        : m_oldCwd(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        LinkStore::OpenLinkStore(table, cache);
    }

    ~StoreFolder() { QDir::setCurrent(m_oldCwd); }

    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    bool isValid() const { return m_dir.isValid() && table.isOpen(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Adds a row the way the link manager does.
    void addRow(const QString &link, const QString &memo, const QString &comments, bool enscript = false,
                bool disable = false, const QDateTime &registered = QDateTime::currentDateTime())
    {
        table.BeginInsert();
        table.setFieldString(QStringLiteral("MemoData"), memo);
        table.setFieldString(QStringLiteral("Link"), link);
        table.setFieldString(QStringLiteral("Comments"), comments);
        table.setFieldBool(QStringLiteral("Enscript"), enscript);
        table.setFieldBool(QStringLiteral("Disable"), disable);
        table.setFieldDateTime(QStringLiteral("DateRegistered"), registered);
        table.PostRow();
        table.RereadRows();
    }

    // Changes stored values behind the table's back (values the program itself never writes),
    // then lets the table read them.
    void update(const QByteArray &sql)
    {
        {
            SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
            db.exec(sql);
        }
        table.RereadRows();
    }

    LinkTable table;
    LinkCache cache;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
