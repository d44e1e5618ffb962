/*
 * Finds a section by walking the file's own tables: the identification bytes pick a Layout and a
 * byte order, the file header tells where the section table lies, and one entry of that table
 * leads to the names the others are compared with. Reader does the file access and the decoding of
 * numbers, so both classes and both byte orders share one path. A failure at any step gives
 * nullopt, without telling the cause.
 */
#include "platform/ElfSectionReader.h"

#include <QFile>

namespace {

// Written as two literals because the E would otherwise be read as a further hex digit of the
// escape.
constexpr char ElfMagic[] = "\x7F" "ELF";
constexpr int ClassOffset = 4;
constexpr int DataOffset = 5;
constexpr char Class32 = 1;
constexpr char Class64 = 2;
constexpr char LittleEndian = 1;
constexpr char BigEndian = 2;
constexpr quint32 SectionNoBits = 8; // SHT_NOBITS: occupies no space in the file
constexpr quint64 ExtendedIndex = 0xFFFF; // SHN_XINDEX
// Entry sizes are 16-bit, so with this bound count * entrySize stays below 2^36 and cannot wrap.
constexpr quint64 MaxSectionCount = 1 << 20;

// Where the fields we need sit in the file header and a section header, per ELF class.
struct Layout
{
    int headerSize;
    int sectionTableOffset; // e_shoff
    int addressSize;
    int sectionEntrySize; // e_shentsize
    int sectionCount; // e_shnum
    int nameTableIndex; // e_shstrndx
    int minSectionEntry;
    int sectionName; // sh_name
    int sectionType; // sh_type
    int sectionOffset; // sh_offset
    int sectionSize; // sh_size
    int sectionLink; // sh_link
};

// Filled by position: the values must keep the order of Layout's members.
constexpr Layout Layout32 {52, 0x20, 4, 0x2E, 0x30, 0x32, 40, 0, 4, 16, 20, 24};
constexpr Layout Layout64 {64, 0x28, 8, 0x3A, 0x3C, 0x3E, 64, 0, 4, 24, 32, 40};

struct Section
{
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint32 link = 0;
};

class Reader
{
public:
    Reader(QFile &file, bool bigEndian, const Layout &layout)
        : m_file(file), m_size(quint64(file.size())), m_bigEndian(bigEndian), m_layout(layout)
    {
    }

    const Layout &layout() const { return m_layout; }

    std::optional<QByteArray> bytes(quint64 offset, quint64 length) const
    {
        // Subtracts rather than adds, since offset + length could wrap. In a file of 100 bytes,
        // offset 90 allows a length of 10 but not 11.
        if (offset > m_size || length > m_size - offset)
            return std::nullopt;
        if (!m_file.seek(qint64(offset)))
            return std::nullopt;
        QByteArray data = m_file.read(qint64(length));
        if (quint64(data.size()) != length)
            return std::nullopt;
        return data;
    }

    // Goes from the most significant byte to the least, wherever that one is stored: the
    // little-endian bytes 34 12 are visited as 12, then 34, and give 0x1234. The caller must make
    // sure that offset + width lies within data.
    quint64 number(const QByteArray &data, int offset, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            const int at = m_bigEndian ? offset + i : offset + width - 1 - i;
            value = value << 8 | quint8(data.at(at));
        }
        return value;
    }

    Section section(const QByteArray &entry) const
    {
        const int wide = m_layout.addressSize;
        return Section {quint32(number(entry, m_layout.sectionName, 4)),
                        quint32(number(entry, m_layout.sectionType, 4)),
                        number(entry, m_layout.sectionOffset, wide),
                        number(entry, m_layout.sectionSize, wide),
                        quint32(number(entry, m_layout.sectionLink, 4))};
    }

private:
    QFile &m_file;
    quint64 m_size;
    bool m_bigEndian;
    Layout m_layout;
};

// The type and size are tested before the read, so an oversized section costs no allocation.
std::optional<QByteArray> contents(const Reader &reader, const Section &section)
{
    if (section.type == SectionNoBits || section.size > quint64(ElfSectionReader::MaxSectionSize))
        return std::nullopt;
    return reader.bytes(section.offset, section.size);
}

} // namespace

std::optional<QByteArray> ElfSectionReader::read(const QString &path, QByteArrayView name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray ident = file.read(DataOffset + 1);
    if (ident.size() != DataOffset + 1 || !ident.startsWith(ElfMagic))
        return std::nullopt;
    const char elfClass = ident.at(ClassOffset);
    const char data = ident.at(DataOffset);
    if ((elfClass != Class32 && elfClass != Class64) || (data != LittleEndian && data != BigEndian))
        return std::nullopt;

    const Reader reader(file, data == BigEndian, elfClass == Class64 ? Layout64 : Layout32);
    const Layout &layout = reader.layout();
    const auto header = reader.bytes(0, quint64(layout.headerSize));
    if (!header)
        return std::nullopt;
    const quint64 tableOffset = reader.number(*header, layout.sectionTableOffset, layout.addressSize);
    const quint64 entrySize = reader.number(*header, layout.sectionEntrySize, 2);
    quint64 count = reader.number(*header, layout.sectionCount, 2);
    quint64 nameIndex = reader.number(*header, layout.nameTableIndex, 2);
    // A larger entry is accepted, as the table is walked by the file's own stride; a smaller one
    // would make section() read past its end.
    if (tableOffset == 0 || entrySize < quint64(layout.minSectionEntry))
        return std::nullopt;

    // Files with very many sections keep the real count and name-table index in entry 0.
    if (count == 0 || nameIndex == ExtendedIndex) {
        const auto first = reader.bytes(tableOffset, entrySize);
        if (!first)
            return std::nullopt;
        if (count == 0)
            count = reader.section(*first).size;
        if (nameIndex == ExtendedIndex)
            nameIndex = reader.section(*first).link;
    }
    // The second test also refuses a count of zero, and it keeps entry(nameIndex) inside the
    // table.
    if (count > MaxSectionCount || nameIndex >= count)
        return std::nullopt;
    const auto table = reader.bytes(tableOffset, count * entrySize);
    if (!table)
        return std::nullopt;
    const auto entry = [&](quint64 index) {
        return reader.section(table->mid(qsizetype(index * entrySize), qsizetype(entrySize)));
    };
    // The name table passes through the same size limit as the section asked for.
    const auto names = contents(reader, entry(nameIndex));
    if (!names)
        return std::nullopt;

    for (quint64 index = 0; index < count; ++index) {
        const Section section = entry(index);
        if (section.name >= quint64(names->size()))
            continue;
        const char *start = names->constData() + section.name;
        const qsizetype room = names->size() - qsizetype(section.name);
        // The search stops at the end of the table: a name without a closing zero gives length ==
        // room and is passed over.
        const qsizetype length = qstrnlen(start, size_t(room));
        // The first match decides, even when its contents are refused; no later section of that
        // name is tried.
        if (length < room && QByteArrayView(start, length) == name)
            return contents(reader, section);
    }
    return std::nullopt;
}
