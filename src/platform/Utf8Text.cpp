#include "platform/Utf8Text.h"

namespace {

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");
constexpr char16_t ByteOrderMarkCharacter = 0xFEFF;

} // namespace

QString textFromUtf8(QByteArrayView utf8)
{
    // Only a mark at the very start is dropped by the decoder, so the marks in front are
    // counted out and put back; the rest decodes as it stands.
    qsizetype marks = 0;
    while (utf8.sliced(marks * ByteOrderMark.size()).startsWith(ByteOrderMark))
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(utf8);
    return QString(marks, QChar(ByteOrderMarkCharacter))
        + QString::fromUtf8(utf8.sliced(marks * ByteOrderMark.size()));
}
