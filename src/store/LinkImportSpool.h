#pragma once

#include "store/LinkImportSource.h"

#include <QDataStream>
#include <QTemporaryFile>

#include <memory>

// The records a survey accepted, kept in a temporary file of their own until the merge reads
// them back: the file is read once, and the merge stores exactly what the summary told of, even
// if the file changes meanwhile. It goes with the object.
class LinkImportSpool
{
public:
    LinkImportSpool();
    LinkImportSpool(const LinkImportSpool &) = delete;
    LinkImportSpool &operator=(const LinkImportSpool &) = delete;

    // Throws AppError when the temporary file cannot be written.
    void append(const LinkImportSource::Record &record);
    // Every record appended, in order; the spool must outlive it. Throws AppError when the
    // temporary file cannot be read.
    std::unique_ptr<LinkImportSource> reader();

private:
    QTemporaryFile m_file;
    QDataStream m_out;
};
