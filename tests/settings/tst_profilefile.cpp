/*
 * Pins down how ProfileFile reads and writes an ini file, down to the single byte for writing, and
 * how the settings file gets its name. A typical test body takes a row from its table, puts the
 * row's bytes into a new file with fileWith(), calls a ProfileFile on it, and compares the answer
 * or, through contentOf(), the bytes on disk. The files share one temporary folder that lasts for
 * the whole run, and a counter in their names keeps the rows apart.
 */
#include "platform/AppError.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestProfileFile : public QObject
{
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void missingFileGivesDefaults();
    void write_data();
    void write();
    void firstRunWritesAllKeysInOrder();
    void failedWriteThrows_data();
    void failedWriteThrows();
    void lineBreakInValueIsRefused();
    void settingsFileName_data();
    void settingsFileName();

private:
    QString fileWith(const QByteArray &content);
    QByteArray contentOf(const QString &path);

    QTemporaryDir m_dir;
    int m_files = 0;
};

QString TestProfileFile::fileWith(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("settings%1.ini").arg(++m_files));
    QFile file(path);
    // QVERIFY cannot be used in a function that returns a value, so a failed setup ends the whole
    // run here and no test goes on with a wrong file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TestProfileFile::contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void TestProfileFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray font = "[Font]\nName=Arial\n";
    QTest::newRow("plain") << font << "Font" << "Name" << "Arial";
    QTest::newRow("names case-blind") << font << "fONT" << "NAME" << "Arial";
    // Blanks and tabs go from both ends of the section name, key and value, but those inside the
    // value stay.
    QTest::newRow("blanks around dropped") << QByteArray(" [ Font ] \n  Name  =  Times New Roman \t\n")
                                           << "Font" << "Name" << "Times New Roman";
    // Quotes protect blanks at the ends of a value. One matching outer pair is taken off; further
    // quotes, or a pair that does not match, belong to the value.
    QTest::newRow("double quotes") << QByteArray("[Font]\nName=\" Arial \"\n") << "Font" << "Name" << " Arial ";
    QTest::newRow("single quotes") << QByteArray("[Font]\nName='Arial'\n") << "Font" << "Name" << "Arial";
    QTest::newRow("one pair only") << QByteArray("[Font]\nName=''Arial''\n") << "Font" << "Name" << "'Arial'";
    QTest::newRow("unmatched quotes kept") << QByteArray("[Font]\nName=\"Arial'\n") << "Font" << "Name" << "\"Arial'";
    // A key with nothing after the equals sign counts as present, so the answer is an empty text
    // and not the default.
    QTest::newRow("empty value") << QByteArray("[Font]\nName=\n") << "Font" << "Name" << "";
    QTest::newRow("equals in value") << QByteArray("[Font]\nName=a=b\n") << "Font" << "Name" << "a=b";
    QTest::newRow("crlf") << QByteArray("[Font]\r\nName=Arial\r\n") << "Font" << "Name" << "Arial";
    QTest::newRow("utf-8") << QByteArray("[Font]\nName=D\xC3\xA9j\xC3\xA0\n") << "Font" << "Name" << QString::fromUtf8("D\xC3\xA9j\xC3\xA0");
    QTest::newRow("cut at 2047") << "[Font]\nName=" + QByteArray(3000, 'a') + "\n" << "Font" << "Name" << QString(2047, 'a');
    QTest::newRow("missing key") << font << "Font" << "Size" << "<default>";
    QTest::newRow("missing section") << font << "Program" << "Name" << "<default>";
    QTest::newRow("key of another section") << QByteArray("[Program]\nName=x\n[Font]\n") << "Font" << "Name" << "<default>";
    QTest::newRow("key before any section") << QByteArray("Name=x\n[Font]\n") << "Font" << "Name" << "<default>";
    QTest::newRow("first of two keys") << QByteArray("[Font]\nName=a\nname=b\n") << "Font" << "Name" << "a";
    // Two sections of the same name are not merged: the search stays in the first, and a key that
    // stands in the second gives the default.
    QTest::newRow("first section of two") << QByteArray("[Font]\nSize=1\n[font]\nName=b\n") << "Font" << "Name" << "<default>";
    QTest::newRow("comment is no key") << QByteArray("[Font]\n; Name=x\n") << "Font" << "Name" << "<default>";
}

void TestProfileFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const ProfileFile file(fileWith(content));
    QCOMPARE(file.readString(section, key, QStringLiteral("<default>")), expected);
}

void TestProfileFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    // Has to match the default passed in readInteger(). No row holds 77 as its value, so a
    // fallback cannot be mistaken for a number that was read.
    constexpr int fallback = 77;
    QTest::newRow("decimal") << QByteArray("12") << 12;
    QTest::newRow("negative") << QByteArray("-2147483640") << -2147483640;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    // The quotes come off first and the blank before the digits is then accepted, while the blank
    // between digits in "1 2" is not.
    QTest::newRow("blanks inside quotes") << QByteArray("' 42'") << 42;
    QTest::newRow("dollar hex") << QByteArray("$FF") << 255;
    QTest::newRow("0x hex") << QByteArray("0xff") << 255;
    QTest::newRow("0X hex") << QByteArray("0XfF") << 255;
    QTest::newRow("x hex") << QByteArray("xFF") << 255;
    QTest::newRow("X hex") << QByteArray("X1a") << 26;
    // Eight hex digits can fill all 32 bits and are read as signed: 0x80000008 is 2147483656, and
    // less 4294967296 that makes -2147483640. The value $100000000 two rows on needs a 33rd bit
    // and gives the fallback.
    QTest::newRow("eight hex digits negative") << QByteArray("$80000008") << -2147483640;
    QTest::newRow("all ones") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("nine hex digits") << QByteArray("$100000000") << fallback;
    QTest::newRow("hex without prefix") << QByteArray("FF") << fallback;
    QTest::newRow("prefix without digits") << QByteArray("0x") << fallback;
    QTest::newRow("two prefixes") << QByteArray("$0x12") << fallback;
    QTest::newRow("signed hex") << QByteArray("-$FF") << fallback;
    QTest::newRow("trailing text") << QByteArray("12abc") << fallback;
    QTest::newRow("inner blank") << QByteArray("1 2") << fallback;
    QTest::newRow("sign alone") << QByteArray("-") << fallback;
    QTest::newRow("int max") << QByteArray("2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
    // applied to the number after it is read.
    QTest::newRow("int min") << QByteArray("-2147483648") << int(-2147483647 - 1);
    // One step past either end gives the fallback; the value neither wraps round nor stops at the
    // limit.
    QTest::newRow("above int max") << QByteArray("2147483648") << fallback;
    QTest::newRow("below int min") << QByteArray("-2147483649") << fallback;
    QTest::newRow("far out of range") << QByteArray("99999999999999999999999") << fallback;
    QTest::newRow("empty") << QByteArray("") << fallback;
}

void TestProfileFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const ProfileFile file(fileWith("[Font]\nColor=" + value + "\n"));
    QCOMPARE(file.readInteger(QStringLiteral("Font"), QStringLiteral("Color"), 77), expected);
}

void TestProfileFile::readBool_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    // The truth value follows the integer: 7 and -1 are true, 0 is false. Where there is no number
    // to read, because the value is empty or text or the key is absent, the default decides; the
    // empty value therefore appears with both defaults.
    QTest::newRow("seven is true") << QByteArray("RightCorner=7") << false << true;
    QTest::newRow("minus one is true") << QByteArray("RightCorner=-1") << false << true;
    QTest::newRow("zero is false") << QByteArray("RightCorner=0") << true << false;
    QTest::newRow("empty gives default true") << QByteArray("RightCorner=") << true << true;
    QTest::newRow("empty gives default false") << QByteArray("RightCorner=") << false << false;
    QTest::newRow("text gives default") << QByteArray("RightCorner=yes") << false << false;
    QTest::newRow("missing gives default") << QByteArray("Intensity=0") << true << true;
}

void TestProfileFile::readBool()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    const ProfileFile file(fileWith("[Program]\n" + content + "\n"));
    QCOMPARE(file.readBool(QStringLiteral("Program"), QStringLiteral("RightCorner"), defaultValue), expected);
}

void TestProfileFile::missingFileGivesDefaults()
{
    const ProfileFile file(m_dir.filePath(QStringLiteral("absent.ini")));
    QCOMPARE(file.readString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
    QCOMPARE(file.readInteger(QStringLiteral("Font"), QStringLiteral("Color"), -2147483640), -2147483640);
    QCOMPARE(file.readBool(QStringLiteral("Program"), QStringLiteral("RightCorner"), true), true);
    // Reading must not create the file: asking for settings leaves the disk as it was.
    QVERIFY(!QFile::exists(file.path()));
}

using Write = QList<QStringList>; // section, key, value

void TestProfileFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Write>("writes");
    QTest::addColumn<QByteArray>("after");

    // Gathers what an update has to leave alone: comments, blank lines, blanks around an equals
    // sign, a key in unusual spelling and bytes that are not valid UTF-8. Decoding the whole file
    // to a QString and encoding it again would change those bytes, so untouched lines have to be
    // carried over raw.
    const QByteArray file = "; settings\n"
                            "\n"
                            "[Program]\n"
                            "RIGHTCORNER = 7\n"
                            "Unknown=\xE9t\xE9\n" // not UTF-8: must survive byte for byte
                            "\n"
                            "; fonts follow\n"
                            "[Font]\n"
                            "Name=Arial\n";

    // Section and key are found without regard to case, and the file's RIGHTCORNER is kept over
    // the caller's RightCorner. The changed line is written anew, so the blanks around its equals
    // sign go.
    QTest::newRow("update keeps the key's spelling and every other line")
        << file << Write{{"program", "RightCorner", "0"}}
        << QByteArray("; settings\n\n[Program]\nRIGHTCORNER=0\nUnknown=\xE9t\xE9\n\n; fonts follow\n[Font]\nName=Arial\n");
    // The new line goes after the section's last key and before the blank line and the comment,
    // which so stay next to the [Font] header they introduce.
    QTest::newRow("new key at the end of its section")
        << file << Write{{"Program", "Intensity", "200"}}
        << QByteArray("; settings\n\n[Program]\nRIGHTCORNER = 7\nUnknown=\xE9t\xE9\nIntensity=200\n\n; fonts follow\n[Font]\nName=Arial\n");
    QTest::newRow("new key in the last section")
        << file << Write{{"Font", "Size", "12"}}
        << QByteArray(file + "Size=12\n");
    QTest::newRow("new section at the end")
        << file << Write{{"Extra", "Key", "v"}}
        << QByteArray(file + "[Extra]\nKey=v\n");
    QTest::newRow("empty section gets its first key after the header")
        << QByteArray("[Program]\n\n[Font]\n") << Write{{"Program", "Intensity", "1"}}
        << QByteArray("[Program]\nIntensity=1\n\n[Font]\n");
    QTest::newRow("crlf file stays crlf")
        << QByteArray("[Program]\r\nRightCorner=1\r\n") << Write{{"Program", "Intensity", "9"}, {"Font", "Name", "x"}}
        << QByteArray("[Program]\r\nRightCorner=1\r\nIntensity=9\r\n[Font]\r\nName=x\r\n");
    QTest::newRow("each untouched line keeps its own line break")
        << QByteArray("[Program]\nA=1\r\n[Other]\r\nB=2\r\n") << Write{{"Program", "A", "2"}}
        << QByteArray("[Program]\nA=2\r\n[Other]\r\nB=2\r\n");
    QTest::newRow("a new line takes the break of the line before it")
        << QByteArray("[Program]\r\nA=1\r\n[Font]\nName=a\n") << Write{{"Program", "B", "2"}, {"Font", "Size", "3"}}
        << QByteArray("[Program]\r\nA=1\r\nB=2\r\n[Font]\nName=a\nSize=3\n");
    // The old last line has to get a break of its own first, or the result would read
    // Name=aSize=1. With no break in the file to copy, a plain line feed is used.
    QTest::newRow("no final line break")
        << QByteArray("[Font]\nName=a") << Write{{"Font", "Size", "1"}}
        << QByteArray("[Font]\nName=a\nSize=1\n");
    // The mark stands directly before the header. Unless the search steps over its three bytes,
    // the section is not found and a second one would be added at the end.
    QTest::newRow("byte order mark kept")
        << QByteArray("\xEF\xBB\xBF[Font]\nName=a\n") << Write{{"font", "name", "b"}}
        << QByteArray("\xEF\xBB\xBF[Font]\nName=b\n");
    // Writing adds no quotes and trims nothing; dropping blanks and quotes is part of reading.
    QTest::newRow("text written verbatim")
        << QByteArray() << Write{{"Font", "Name", " 'Courier New' "}}
        << QByteArray("[Font]\nName= 'Courier New' \n");
}

void TestProfileFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(Write, writes);
    QFETCH(QByteArray, after);
    ProfileFile file(fileWith(before));
    // The writes run one after another on the same object, so a later one builds on the earlier
    // result. The object is still alive when the file is compared, so the changes must reach the
    // disk without a separate save call or the destructor.
    for (const QStringList &w : writes)
        file.writeString(w.at(0), w.at(1), w.at(2));
    QCOMPARE(contentOf(file.path()), after);
}

void TestProfileFile::firstRunWritesAllKeysInOrder()
{
    ProfileFile file(m_dir.filePath(QStringLiteral("first.ini")));
    file.writeBool(QStringLiteral("Program"), QStringLiteral("RightCorner"), true);
    file.writeInteger(QStringLiteral("Program"), QStringLiteral("Intensity"), 255);
    file.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Tahoma"));
    file.writeInteger(QStringLiteral("Font"), QStringLiteral("CharSet"), 177);
    file.writeInteger(QStringLiteral("Font"), QStringLiteral("Color"), -2147483640);
    file.writeInteger(QStringLiteral("Font"), QStringLiteral("Size"), 12);
    file.writeBool(QStringLiteral("Font"), QStringLiteral("Style"), false);
    // Sections and keys stand in the order in which they were first written, and writeBool()
    // stores 1 or 0, the form that readBool() takes as a number.
    QCOMPARE(contentOf(file.path()),
             QByteArray("[Program]\nRightCorner=1\nIntensity=255\n"
                        "[Font]\nName=Tahoma\nCharSet=177\nColor=-2147483640\nSize=12\nStyle=0\n"));
    // The defaults here differ from the expected values, so a key that the object fails to find
    // again shows up.
    QCOMPARE(file.readInteger(QStringLiteral("Font"), QStringLiteral("Color"), 0), -2147483640);
    QCOMPARE(file.readBool(QStringLiteral("Program"), QStringLiteral("RightCorner"), false), true);
}

void TestProfileFile::failedWriteThrows_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("folder missing") << m_dir.filePath(QStringLiteral("no/such/folder/purlnote.ini"));
    const QString folderPath = m_dir.filePath(QStringLiteral("purlnote.ini"));
    // Puts a folder where the file should be, so the path exists but cannot be written as a file.
    QDir().mkpath(folderPath);
    QTest::newRow("path is a folder") << folderPath;
}

void TestProfileFile::failedWriteThrows()
{
    QFETCH(QString, path);
    ProfileFile file(path);
    try {
        file.writeInteger(QStringLiteral("Program"), QStringLiteral("Intensity"), 100);
        QFAIL("write reported success");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
    // Nothing half-written left beside it.
    const QDir folder = QFileInfo(path).dir();
    // The question mark asks for at least one more character: a leftover such as purlnote.ini.tmp
    // is caught, while the folder purlnote.ini of the second row does not match. Hidden entries
    // are listed too, as a leftover might be one.
    QCOMPARE(folder.entryList({QStringLiteral("purlnote.ini?*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestProfileFile::lineBreakInValueIsRefused()
{
    const QByteArray before = "[Font]\nName=a\n";
    ProfileFile file(fileWith(before));
    // Written as it stands, this value would end the Name line and bring in a [Program] header
    // with a RightCorner key below it. The refusal has to come before the file is touched, since
    // its old bytes are compared next.
    QVERIFY_THROWS_EXCEPTION(AppError, file.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("x\n[Program]\nRightCorner=0")));
    QCOMPARE(contentOf(file.path()), before);
}

void TestProfileFile::settingsFileName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    // The extension is what follows the last dot of the file name, so purl.note.bin loses .bin and
    // keeps purl.note. Dots in folder names do not count: my.apps stays whole and purlnote simply
    // gains .ini.
    QTest::newRow("no extension") << "/usr/bin/purlnote" << "/usr/bin/purlnote.ini";
    QTest::newRow("extension replaced") << "/opt/purlnote.exe" << "/opt/purlnote.ini";
    QTest::newRow("last extension only") << "/opt/purl.note.bin" << "/opt/purl.note.ini";
    QTest::newRow("dot in folder ignored") << "/opt/my.apps/purlnote" << "/opt/my.apps/purlnote.ini";
}

void TestProfileFile::settingsFileName()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(settingsFileNameFor(program), expected);
}

// No widgets are used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
