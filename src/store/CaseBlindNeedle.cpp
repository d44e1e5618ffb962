/*
 * Searches UTF-8 text for a needle regardless of case. The constructor prepares a lower-case copy
 * of an ASCII needle so that foundIn can compare bytes directly, and decoding to QString is kept
 * for when either side goes beyond ASCII.
 */
#include "store/CaseBlindNeedle.h"

#include "platform/Utf8Text.h"

namespace {

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

} // namespace

CaseBlindNeedle::CaseBlindNeedle(const QString &text)
    : m_text(text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            m_ascii = false;
            break;
        }
    }
    if (m_ascii) {
        m_lowerAscii = text.toLatin1();
        for (char &c : m_lowerAscii)
            c = lower(c);
    }
}

bool CaseBlindNeedle::foundIn(QByteArrayView utf8) const
{
    if (m_text.isEmpty())
        return true;
    if (m_ascii) {
        const char *h = utf8.data();
        const qsizetype n = utf8.size();
        const qsizetype m = m_lowerAscii.size();
        const char *needle = m_lowerAscii.constData();
        bool ascii = true;
        for (qsizetype i = 0; i < n; ++i) {
            // A byte match is no longer decisive from here: the needle "k" also matches the Kelvin
            // sign, which has no ASCII byte.
            if (static_cast<unsigned char>(h[i]) >= 0x80) {
                ascii = false;
                break;
            }
            // The length test keeps h[i + k] inside the text. The loop still runs to the end,
            // looking for non-ASCII bytes.
            if (i + m <= n && lower(h[i]) == needle[0]) {
                qsizetype k = 1;
                while (k < m && lower(h[i + k]) == needle[k])
                    ++k;
                if (k == m)
                    return true;
            }
        }
        if (ascii)
            return false;
    }
    // Case folding beyond ASCII can match texts of other lengths and bytes: leave it to QString.
    return textFromUtf8(utf8).contains(m_text, Qt::CaseInsensitive);
}
