/*
 * Turns an import's counts and refusals into lines of translated text joined by line breaks,
 * without a break at the end. The functions keep no state and only read the summary.
 */
#include "links/ImportSummaryText.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace ImportSummaryText {

namespace {

QString translated(const char *text)
{
    // The context must match the one in the QT_TRANSLATE_NOOP marks, or no translation is found
    // and the source text appears.
    return QCoreApplication::translate("ImportSummaryText", text);
}

} // namespace

QString counts(const LinkImportSummary &summary, const QString &fileName)
{
    QStringList lines;
    lines << translated(QT_TRANSLATE_NOOP("ImportSummaryText", "%1 holds:")).arg(QDir::toNativeSeparators(fileName));
    lines << translated(QT_TRANSLATE_NOOP("ImportSummaryText", "New links, to be added: %1")).arg(summary.added);
    QString differing = translated(QT_TRANSLATE_NOOP("ImportSummaryText", "Links stored already, with another note or comment: %1")).arg(summary.differing);
    if (summary.unjoinable > 0)
        differing += translated(QT_TRANSLATE_NOOP("ImportSummaryText", " (for %1 of them both texts together are too long: Keep both adds theirs as a link of its own)"))
                         .arg(summary.unjoinable);
    lines << differing;
    lines << translated(QT_TRANSLATE_NOOP("ImportSummaryText", "Links stored already just so, left alone: %1")).arg(summary.identical);
    lines << translated(QT_TRANSLATE_NOOP("ImportSummaryText", "Records refused, not to be stored: %1")).arg(summary.refused);
    return lines.join(QLatin1Char('\n'));
}

QString refusals(const LinkImportSummary &summary)
{
    QStringList lines;
    for (const LinkImportSummary::Refusal &refusal : summary.refusals) {
        // Link and reason go in by one arg() call: in a chain, a "%3" inside the link would be
        // taken for the reason's place.
        lines << (refusal.link.isEmpty() ? translated(QT_TRANSLATE_NOOP("ImportSummaryText", "Record %1: %2")).arg(refusal.record).arg(refusal.reason)
                                         : translated(QT_TRANSLATE_NOOP("ImportSummaryText", "Record %1 (%2): %3")).arg(refusal.record).arg(refusal.link, refusal.reason));
    }
    // The list may be shorter than the count: 25 refused with 20 listed ends in "… and 5 more."
    if (summary.refused > summary.refusals.size())
        lines << translated(QT_TRANSLATE_NOOP("ImportSummaryText", "… and %1 more.")).arg(summary.refused - summary.refusals.size());
    // Without refusals this is empty, by which TImportSummary hides the list.
    return lines.join(QLatin1Char('\n'));
}

} // namespace ImportSummaryText
