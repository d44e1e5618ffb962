/*
 * Import records are written to a temporary file as a plain sequence of fields and read back
 * through the LinkImportSource interface. append() and SpoolReader::next() must handle the same
 * fields in the same order, as the file carries no field names or record marks. reader() flushes
 * the writes and then opens the file by name a second time, with a position of its own.
 */
#include "store/LinkImportSpool.h"

#include "platform/AppError.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>

namespace {

QDataStream &operator<<(QDataStream &out, const std::optional<double> &value)
{
    // The number is written even when absent, as 0, so the reader can take both fields without a
    // branch.
    return out << value.has_value() << value.value_or(0);
}

QDataStream &operator>>(QDataStream &in, std::optional<double> &value)
{
    bool has = false;
    double number = 0;
    in >> has >> number;
    value = has ? std::optional(number) : std::nullopt;
    return in;
}

QDataStream &operator<<(QDataStream &out, const std::optional<bool> &value)
{
    // Three states in one byte: -1 for no value, 0 for false, 1 for true.
    return out << qint8(value ? (*value ? 1 : 0) : -1);
}

QDataStream &operator>>(QDataStream &in, std::optional<bool> &value)
{
    qint8 flag = -1;
    in >> flag;
    value = flag < 0 ? std::nullopt : std::optional(flag != 0);
    return in;
}

// The spool read back.
class SpoolReader : public LinkImportSource
{
public:
    explicit SpoolReader(const QString &path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(QCoreApplication::translate("LinkImportSpool", "Cannot read the records kept in %1: %2").arg(path, m_file.errorString()));
        m_in.setDevice(&m_file);
    }

    bool next(Record &record) override
    {
        // Running out of bytes between two records is the normal end, so error() stays empty;
        // running out within one is caught by the status check below.
        if (m_in.atEnd())
            return false;
        record = Record();
        LinkRecord &values = record.values;
        m_in >> values.link >> values.memoData >> values.comments >> values.enscript >> values.disable
            >> values.headerType >> values.typeOfLink >> record.registered;
        // The flag is not in the spool, so each record read back counts as holding a Link, even an
        // empty one.
        record.hasLink = true;
        if (m_in.status() != QDataStream::Ok) {
            m_error = QCoreApplication::translate("LinkImportSpool", "the records kept in %1 cannot be read back").arg(m_file.fileName());
            return false;
        }
        return true;
    }
    QString error() const override { return m_error; }
    qint64 done() const override { return m_file.pos(); }
    qint64 total() const override { return m_file.size(); }

private:
    QFile m_file;
    QDataStream m_in;
    QString m_error;
};

} // namespace

LinkImportSpool::LinkImportSpool()
    : m_file(QDir::temp().filePath(QStringLiteral("purlnote-import-XXXXXX")))
{
    if (!m_file.open())
        throw AppError(QCoreApplication::translate("LinkImportSpool", "Cannot keep the records to import in %1: %2").arg(QDir::tempPath(), m_file.errorString()));
    // The file's own buffer gathers the small writes.
    m_out.setDevice(&m_file);
}

void LinkImportSpool::append(const LinkImportSource::Record &record)
{
    const LinkRecord &values = record.values;
    m_out << values.link << values.memoData << values.comments << values.enscript << values.disable << values.headerType
        << values.typeOfLink << record.registered;
    // The stream's status keeps its first failure, so an append after a failed one throws too.
    if (m_out.status() != QDataStream::Ok)
        throw AppError(QCoreApplication::translate("LinkImportSpool", "Cannot keep the records to import in %1: %2").arg(m_file.fileName(), m_file.errorString()));
}

std::unique_ptr<LinkImportSource> LinkImportSpool::reader()
{
    // Buffered bytes must reach the file first, as the reader opens it separately and would miss
    // the last records.
    if (!m_file.flush())
        throw AppError(QCoreApplication::translate("LinkImportSpool", "Cannot keep the records to import in %1: %2").arg(m_file.fileName(), m_file.errorString()));
    return std::make_unique<SpoolReader>(m_file.fileName());
}
