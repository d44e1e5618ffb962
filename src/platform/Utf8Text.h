#pragma once

#include <QByteArrayView>
#include <QString>

// UTF-8 bytes as the text they hold, character for character. QString::fromUtf8 and the
// decoders behind QJsonDocument and fromLocal8Bit drop a leading U+FEFF as a byte-order mark;
// a stored or received text starting with one keeps it here. Each call stands alone: a
// sequence cut at the end of one text becomes U+FFFD in that text, as any invalid sequence
// does, and never reaches the next.
QString textFromUtf8(QByteArrayView utf8);
