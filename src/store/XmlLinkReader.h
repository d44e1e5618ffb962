#pragma once

#include "store/LinkImportSource.h"

#include <QString>
#include <QXmlStreamReader>

#include <memory>

class QFile;
class QIODevice;

// Reads link records from a document in the form the XML export writes, and the Windows
// version of the program wrote before it: any root element, one "Records" element per record,
// in it one element per column holding its value text ("null" for an empty text). Streamed,
// one record at a time, so a document of any size costs the memory of one record.
//
// Date-times are "MM/DD/YYYY hh:nn:ss" with any one-character separators (the export writes
// the locale's); the literal null date "01/01/2000 00:00:00" reads as no date. Flags are "True"
// or "False" in any letter case, or a number (0 false). Numbers take "." or "," before their
// fractions; "0" reads as null, as the export writes null so. ID and Picture are not read back:
// the table gives IDs, and the export holds no picture. A column element of another name is
// skipped; any other element in the root makes the document foreign.
class XmlLinkReader : public LinkImportSource
{
public:
    // Reads from `device`, open for reading; done() and total() count its bytes.
    explicit XmlLinkReader(QIODevice *device);
    // Reads the file `path`; one that cannot be opened throws AppError naming it.
    explicit XmlLinkReader(const QString &path);
    ~XmlLinkReader() override;

    bool next(Record &record) override;
    // Empty unless the document is not well formed, or not in the export's form.
    QString error() const override;
    qint64 done() const override;
    qint64 total() const override;

    // The values' own readers, for a check of each form.
    // A date-time in the form the table stores it, empty for the null date; nullopt: not a date.
    static std::optional<QString> readDateTime(QStringView text);
    static std::optional<bool> readFlag(QStringView text);
    static std::optional<std::optional<double>> readNumber(QStringView text);

private:
    void readValue(Record &record, int column, const QString &text);

    std::unique_ptr<QFile> m_file;  // when the reader opened it
    QIODevice *m_device;
    QXmlStreamReader m_xml;
    bool m_inRoot = false;
    QString m_foreign;
    QString m_text;     // the text of the column being read  // an element in the root other than a record
    QString m_error;
};
