#pragma once

#include <QLocale>
#include <QString>

class LinkTable;

namespace XmlExport {

// Writes every row of `table`, in table order, into the XML file `fileName`: a root element
// named after the file's last component, one "Records" element per row, one element per column
// holding the column's value text. Dates and numbers take their separators from `locale`.
// The cursor is left at the end. Any failure, the table's own file as `fileName` among them,
// throws AppError with the reason and the path; nothing is written then and a file already at
// that path stays as it was.
void ExportTableToXml(LinkTable &table, const QString &fileName, const QLocale &locale = QLocale::system());

} // namespace XmlExport
