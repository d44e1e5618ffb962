#pragma once

#include "links/LinkImport.h"

#include <QString>

// The texts of an import's summary.
namespace ImportSummaryText {

// The counts: new, differing (with those too long to join), identical and refused.
QString counts(const LinkImportSummary &summary, const QString &fileName);
// One line per refused record listed, "Record N (link): reason"; then how many more there were.
QString refusals(const LinkImportSummary &summary);

} // namespace ImportSummaryText
