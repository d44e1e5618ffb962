/*
 * Checks how version information is read out of ELF files, both real program files and small
 * images made here. For an image, a description is encoded into a version block, elfImage() wraps
 * the bytes in an ELF file of a chosen word size and byte order, and versionText() writes it to
 * disk and compares the text read back. A file without a usable block must give an empty text; a
 * block without a usable FileVersion string must give its four version numbers instead.
 */
#include "platform/Maker.h"
#include "platform/VersionBlock.h"
#include "platform/VersionInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Language, then code page. Strings are looked up under both, written as four hex digits each:
// here 040904E4.
constexpr VersionBlock::Translation UsEnglish {0x0409, 0x04E4};
constexpr VersionBlock::Translation German {0x0407, 0x04B0};

constexpr VersionBlock::Translation OneTranslation[] = {UsEnglish};
constexpr VersionBlock::Translation TwoTranslations[] = {German, UsEnglish};
constexpr VersionBlock::StringEntry WithFileVersion[] = {{UsEnglish, "FileVersion", "7.6.5.4-beta"}};
constexpr VersionBlock::StringEntry EmptyFileVersion[] = {{UsEnglish, "FileVersion", ""}};

constexpr VersionBlock::Description Full {{7, 6, 5, 4}, {1, 0, 0, 0}, OneTranslation, WithFileVersion};
constexpr VersionBlock::Description Empty {{1, 2, 3, 4}, {}, OneTranslation, EmptyFileVersion};
constexpr VersionBlock::Description NoTranslation {{1, 2, 3, 4}, {}, {}, WithFileVersion};
// German comes first and has no strings, so the FileVersion filed under US English must not be
// picked up.
constexpr VersionBlock::Description OtherTranslation {{1, 2, 3, 4}, {}, TwoTranslations, WithFileVersion};
// Parts that need all 16 bits: read as signed numbers, 65535 would turn into -1 and 40000 into
// -25536.
constexpr VersionBlock::Description WideParts {{65535, 0, 1, 40000}, {}, OneTranslation, {}};

template <const VersionBlock::Description &description>
QByteArray blockOf()
{
    const auto &bytes = VersionBlock::encoded<description>;
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Each value but Intact spoils one thing and leaves the rest of the image valid, so a row tests
// just what it names.
enum Damage { Intact, SectionPastEnd, TruncatedBlock, OtherName };

// A minimal ELF file: header, section-name table, one data section, then the section headers
// (null, .shstrtab, the data section).
QByteArray elfImage(bool wide, bool bigEndian, QByteArray data, Damage damage)
{
    const QByteArray name = damage == OtherName ? QByteArray(".other") : QByteArray(VersionBlock::SectionName);
    // Shortened before any size is worked out, so the section header matches the data and only the
    // block itself is a byte short.
    if (damage == TruncatedBlock)
        data.chop(1);
    // Offset 0 holds the empty name of the null section. .shstrtab starts at 1 and takes 9 bytes
    // plus a zero, so the data section's name starts at 11.
    const QByteArray names = QByteArray(1, '\0') + ".shstrtab" + '\0' + name + '\0';
    const int headerSize = wide ? 64 : 52;
    const int entrySize = wide ? 64 : 40;
    const int namesAt = headerSize;
    const int dataAt = namesAt + int(names.size());
    const int tableAt = dataAt + int(data.size());
    // Zero-filled, so the null section header and the fields not set below need no writing.
    QByteArray image(tableAt + 3 * entrySize, '\0');

    // Byte i is the i-th lowest of the value. Writing 0x40 in two bytes gives 40 00 for
    // little-endian and 00 40 for big-endian.
    const auto put = [&](int at, quint64 value, int width) {
        for (int i = 0; i < width; ++i)
            image[bigEndian ? at + width - 1 - i : at + i] = char((value >> (8 * i)) & 0xFF);
    };
    const int address = wide ? 8 : 4;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape.
    image.replace(0, 4, "\x7F" "ELF");
    image[4] = wide ? 2 : 1;
    image[5] = bigEndian ? 2 : 1;
    image[6] = 1;
    // These four fields say where the section headers start, how big one is, how many there are
    // (3) and which one holds the names (1).
    put(wide ? 0x28 : 0x20, quint64(tableAt), address);
    put(wide ? 0x3A : 0x2E, quint64(entrySize), 2);
    put(wide ? 0x3C : 0x30, 3, 2);
    put(wide ? 0x3E : 0x32, 1, 2);
    image.replace(namesAt, names.size(), names);
    // The block goes in byte for byte either way; bigEndian changes the ELF fields only.
    image.replace(dataAt, data.size(), data);

    const auto section = [&](int index, quint32 nameOffset, quint32 type, quint64 offset, quint64 size) {
        const int at = tableAt + index * entrySize;
        put(at, nameOffset, 4);
        put(at + 4, type, 4);
        // Flags and address come before the offset, each 8 bytes wide in 64-bit files and 4 in
        // 32-bit ones: 8 + 16 = 24 against 8 + 8 = 16.
        put(at + (wide ? 24 : 16), offset, address);
        put(at + (wide ? 32 : 20), size, address);
    };
    constexpr quint32 StringTable = 3;
    constexpr quint32 ProgramData = 1;
    section(1, 1, StringTable, quint64(namesAt), quint64(names.size()));
    // The section then starts exactly where the file ends, so none of its bytes exist.
    const quint64 offset = damage == SectionPastEnd ? quint64(image.size()) : quint64(dataAt);
    section(2, quint32(names.indexOf(name)), ProgramData, offset, quint64(data.size()));
    return image;
}

} // namespace

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void versionText_data();
    void versionText();
    void programBlock();

private:
    QTemporaryDir m_dir;
};

void TestVersionInfo::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("just text\n") > 0);
    file.close();

    QTest::newRow("the program") << QStringLiteral(PURLNOTE_EXE) << "1.0.0.2";
    QTest::newRow("block without FileVersion") << QStringLiteral(PURLNOTE_FIXTURE_DIR "/version_nofileversion") << "2.3.4.5";
    QTest::newRow("program without block") << QCoreApplication::applicationFilePath() << "";
    QTest::newRow("text file") << text << "";
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("absent")) << "";
    QTest::newRow("folder") << m_dir.path() << "";
}

void TestVersionInfo::files()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(VersionText(path), expected);
}

void TestVersionInfo::versionText_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("expected");

    const QByteArray full = blockOf<Full>();
    QTest::newRow("64-bit little-endian") << true << false << full << int(Intact) << "7.6.5.4-beta";
    QTest::newRow("64-bit big-endian") << true << true << full << int(Intact) << "7.6.5.4-beta";
    QTest::newRow("32-bit little-endian") << false << false << full << int(Intact) << "7.6.5.4-beta";
    QTest::newRow("32-bit big-endian") << false << true << full << int(Intact) << "7.6.5.4-beta";
    QTest::newRow("empty FileVersion") << true << false << blockOf<Empty>() << int(Intact) << "1.2.3.4";
    QTest::newRow("no translation") << true << false << blockOf<NoTranslation>() << int(Intact) << "1.2.3.4";
    QTest::newRow("FileVersion of a later translation") << true << false << blockOf<OtherTranslation>() << int(Intact) << "1.2.3.4";
    QTest::newRow("full 16-bit parts") << false << false << blockOf<WideParts>() << int(Intact) << "65535.0.1.40000";
    QTest::newRow("section past the end") << true << false << full << int(SectionPastEnd) << "";
    QTest::newRow("truncated block") << false << true << full << int(TruncatedBlock) << "";
    QTest::newRow("other section") << true << false << full << int(OtherName) << "";
    // The section has the right name but its bytes are no block, so finding the section is not
    // enough.
    QTest::newRow("not a block") << true << false << QByteArray(64, 'x') << int(Intact) << "";
}

void TestVersionInfo::versionText()
{
    QFETCH(bool, wide);
    QFETCH(bool, bigEndian);
    QFETCH(QByteArray, block);
    QFETCH(int, damage);
    QFETCH(QString, expected);

    // Row tags are unique and have no slash, so each can serve as a file name.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QFile file(path);
    const QByteArray image = elfImage(wide, bigEndian, block, Damage(damage));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    QCOMPARE(VersionText(path), expected);
}

void TestVersionInfo::programBlock()
{
    const auto info = VersionInfo::fromFile(QStringLiteral(PURLNOTE_EXE));
    QVERIFY(info);
    QCOMPARE(info->fileVersion(), (VersionInfo::Version {1, 0, 0, 2}));
    QCOMPARE(info->productVersion(), (VersionInfo::Version {1, 0, 0, 0}));
    QCOMPARE(info->translations().size(), 1);
    const QString key = VersionInfo::translationKey(info->translations().first());
    QCOMPARE(key, QStringLiteral("040904E4"));
    QCOMPARE(info->stringValue(key, QStringLiteral("ProductVersion")), QStringLiteral("1.0.0.0"));
    QCOMPARE(info->stringValue(key, QStringLiteral("FileDescription")), QStringLiteral("Purlnote"));
    QCOMPARE(info->stringValue(key, QStringLiteral("CompanyName")), QString::fromUtf8(Maker::CompanyName));
    QCOMPARE(info->stringValue(key, QStringLiteral("ProductName")), QString::fromUtf8(Maker::ProductName));
    QVERIFY(info->stringValue(key, QStringLiteral("LegalCopyright")).contains(QString::fromUtf8(Maker::CompanyName)));
    QVERIFY(!info->stringValue(key, QStringLiteral("OriginalFilename")).isEmpty());
    // A string the block does not have comes back null, which isNull() tells from an empty one.
    QVERIFY(info->stringValue(key, QStringLiteral("Comments")).isNull());
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
