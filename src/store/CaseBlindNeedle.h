#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A text looked for inside stored UTF-8 texts, ignoring letter case. Where both are ASCII the
// bytes are compared as they stand, lowering A to Z; other texts are compared as QString does.
class CaseBlindNeedle
{
public:
    explicit CaseBlindNeedle(const QString &text);

    bool foundIn(QByteArrayView utf8) const;

private:
    QString m_text;
    QByteArray m_lowerAscii;  // empty unless the text is ASCII
    bool m_ascii = true;
};
