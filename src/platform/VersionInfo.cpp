/*
 * Reads a version block out of a program file and answers lookups in it. fromFile() fetches the
 * section and fromBlock() walks it front to back through a BlockReader, filling the versions, the
 * translations and a hash of strings. VersionText() then picks the text to show from the result. A
 * block that fails any check gives no object at all, so callers never see a half-filled one.
 */
#include "platform/VersionInfo.h"

#include "platform/ElfSectionReader.h"
#include "platform/VersionBlock.h"

namespace {

const QString FileVersionName = QStringLiteral("FileVersion");

// Reads little-endian values in sequence from bytes it does not own. The first read past the end
// makes it fail for good: later reads give zero or empty views and do not move, so a caller may do
// several reads and check ok() once.
class BlockReader
{
public:
    explicit BlockReader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    bool ok() const { return m_ok; }
    qsizetype position() const { return m_at; }

    // `size` counts from the start of the block, not from the current position, so it may not be
    // less than what was already read.
    void limit(qsizetype size)
    {
        if (size < m_at || size > m_bytes.size())
            m_ok = false;
        else
            m_bytes = m_bytes.first(size);
    }

    quint16 u16()
    {
        if (!take(2))
            return 0;
        // The bytes E4 04 give 0x04E4. The casts to quint8 keep a byte above 0x7F from being
        // sign-extended where char is signed.
        return quint16(quint8(m_bytes[m_at - 2]) | quint8(m_bytes[m_at - 1]) << 8);
    }

    quint32 u32()
    {
        // A statement of its own, because the operands of | have no fixed order of evaluation and
        // the low half must be read first.
        const quint32 low = u16();
        return low | quint32(u16()) << 16;
    }

    QByteArrayView bytes(qsizetype length)
    {
        if (!take(length))
            return {};
        return m_bytes.sliced(m_at - length, length);
    }

private:
    bool take(qsizetype length)
    {
        // Compared with what is left rather than by adding to m_at, so a huge length cannot
        // overflow the sum.
        if (!m_ok || length > m_bytes.size() - m_at) {
            m_ok = false;
            return false;
        }
        m_at += length;
        return true;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

QString stringKey(const QString &translationKey, const QString &name)
{
    return translationKey + QLatin1Char('\\') + name;
}

} // namespace

std::optional<VersionInfo> VersionInfo::fromFile(const QString &path)
{
    const std::optional<QByteArray> section = ElfSectionReader::read(path, VersionBlock::SectionName);
    if (!section)
        return std::nullopt;
    return fromBlock(*section);
}

std::optional<VersionInfo> VersionInfo::fromBlock(QByteArrayView block)
{
    BlockReader reader(block);
    const QByteArrayView magic = reader.bytes(qsizetype(VersionBlock::Magic.size()));
    if (!reader.ok() || magic != QByteArrayView(VersionBlock::Magic.data(), VersionBlock::Magic.size()))
        return std::nullopt;
    const quint16 layoutVersion = reader.u16();
    const quint16 headerSize = reader.u16();
    const quint32 totalSize = reader.u32();
    if (!reader.ok() || layoutVersion != VersionBlock::LayoutVersion || headerSize != VersionBlock::HeaderSize)
        return std::nullopt;
    // Bytes of the section after the stated size are ignored; a stated size larger than the
    // section fails the reader.
    reader.limit(qsizetype(totalSize));

    VersionInfo info;
    const quint16 translationCount = reader.u16();
    const quint16 stringCount = reader.u16();
    for (quint16 &part : info.m_fileVersion)
        part = reader.u16();
    for (quint16 &part : info.m_productVersion)
        part = reader.u16();
    // ok() ends the loop at the first short read, so a false count cannot add thousands of empty
    // entries.
    for (quint16 i = 0; i < translationCount && reader.ok(); ++i) {
        const quint16 language = reader.u16();
        info.m_translations.append({language, reader.u16()});
    }
    for (quint16 i = 0; i < stringCount && reader.ok(); ++i) {
        const quint16 language = reader.u16();
        const quint16 codePage = reader.u16();
        const quint16 nameLength = reader.u16();
        const quint16 valueLength = reader.u16();
        const QString name = QString::fromUtf8(reader.bytes(nameLength));
        const QString value = QString::fromUtf8(reader.bytes(valueLength));
        const QString key = stringKey(translationKey({language, codePage}), name);
        // Of two strings with the same translation and name, the first one counts.
        if (!info.m_strings.contains(key))
            info.m_strings.insert(key, value);
    }
    if (!reader.ok())
        return std::nullopt;
    return info;
}

QString VersionInfo::translationKey(const Translation &translation)
{
    return QStringLiteral("%1%2")
        .arg(translation.language, 4, 16, QLatin1Char('0'))
        .arg(translation.codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// The lookup is case-sensitive, so the key must be in the form translationKey() gives.
QString VersionInfo::stringValue(const QString &translationKey, const QString &name) const
{
    return m_strings.value(stringKey(translationKey, name));
}

QString VersionText(const QString &path)
{
    const std::optional<VersionInfo> info = VersionInfo::fromFile(path);
    if (!info)
        return QString();
    const QList<VersionInfo::Translation> translations = info->translations();
    if (!translations.isEmpty()) {
        const QString text = info->stringValue(VersionInfo::translationKey(translations.first()), FileVersionName);
        if (!text.isEmpty())
            return text;
    }
    const VersionInfo::Version v = info->fileVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}
