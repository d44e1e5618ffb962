#pragma once

#include <QLocale>
#include <QString>

#include <functional>

class LinkTable;

namespace XmlExport {

// Told the rows written so far and the rows in all, now and then during a walk; false stops it.
using Progress = std::function<bool(qint64 done, qint64 total)>;
// Asked once, when the whole document is written and synced, right before it takes the
// target's place: false leaves the target as it was. What it answers is final either way.
using MayReplace = std::function<bool()>;

// Writes every row of "LinkTable" in the database file `databasePath`, as the file holds it when
// the export starts (LinkSnapshot), in ID order, into the XML file `fileName`: a root element
// named after the file's last component, one "Records" element per row, one element per column
// holding the column's value text. Dates and numbers take their separators from `locale`.
// Runs on any thread. Any failure, the table's own file as `fileName` among them, throws
// AppError with the reason and the path; nothing is written then and a file already at that
// path stays as it was, as it does when `progress` stops the walk or `mayReplace` says no (the
// result is then false).
bool ExportDatabaseToXml(const QString &databasePath, const QString &fileName, const QLocale &locale,
                         const Progress &progress = {}, const MayReplace &mayReplace = {});

// The same for the file of the open `table`, whose pending row is posted first; the cursor is
// left at the end.
void ExportTableToXml(LinkTable &table, const QString &fileName, const QLocale &locale = QLocale::system());

} // namespace XmlExport
