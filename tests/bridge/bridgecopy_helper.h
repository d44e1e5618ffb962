#pragma once

#include "platform/Utf8Text.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A copy of the bridge in a folder of its own, optionally with a stand-in `purlnote` beside it
// that writes its working folder and arguments, each ended by a zero byte, to a file there.
class BridgeCopy
{
public:
    BridgeCopy(const QString &bridgeExe, bool withPurlnote)
    {
        m_ok = m_dir.isValid() && QFile::copy(bridgeExe, bridge());
        if (!m_ok || !withPurlnote)
            return;
        QFile script(m_dir.filePath(QStringLiteral("purlnote")));
        m_ok = script.open(QIODevice::WriteOnly)
            && script.write("#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$0.tmp\"\n"
                            "mv \"$0.tmp\" \"$0.args\"\n") > 0;
        script.close();
        m_ok = m_ok && script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool isValid() const { return m_ok; }
    QString bridge() const { return m_dir.filePath(QStringLiteral("purlnote-bridge")); }
    QString purlnote() const { return m_dir.filePath(QStringLiteral("purlnote")); }
    QString folder() const { return QFileInfo(m_dir.path()).canonicalFilePath(); }
    // What the stand-in was started with: its working folder first; empty until it ran.
    QStringList recorded() const
    {
        QFile file(m_dir.filePath(QStringLiteral("purlnote.args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> words = file.readAll().split('\0');
        words.removeLast(); // after the last zero byte
        QStringList texts;
        for (const QByteArray &word : words)
            texts << textFromUtf8(word);  // a leading U+FEFF kept
        return texts;
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
