#include "links/ImportSummaryText.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace ImportSummaryText {

namespace {

QString tr(const char *text, qint64 n = -1)
{
    return QCoreApplication::translate("ImportSummaryText", text, nullptr, int(n));
}

} // namespace

QString counts(const LinkImportSummary &summary, const QString &fileName)
{
    QStringList lines;
    lines << tr("%1 holds:").arg(QDir::toNativeSeparators(fileName));
    lines << tr("%n new link(s), to be added", summary.added).replace(QLatin1String("%n"), QString::number(summary.added));
    QString differing = tr("%n link(s) stored already whose note or comment differ", summary.differing)
                            .replace(QLatin1String("%n"), QString::number(summary.differing));
    if (summary.unjoinable > 0) {
        differing += tr(" (%1 of them too long to join: kept both as a link of their own)").arg(summary.unjoinable);
    }
    lines << differing;
    lines << tr("%n link(s) stored already as they are, left alone", summary.identical)
                 .replace(QLatin1String("%n"), QString::number(summary.identical));
    lines << tr("%n record(s) refused, not to be stored", summary.refused)
                 .replace(QLatin1String("%n"), QString::number(summary.refused));
    return lines.join(QLatin1Char('\n'));
}

QString refusals(const LinkImportSummary &summary)
{
    QStringList lines;
    for (const LinkImportSummary::Refusal &refusal : summary.refusals) {
        lines << (refusal.link.isEmpty() ? tr("Record %1: %2").arg(refusal.record).arg(refusal.reason)
                                         : tr("Record %1 (%2): %3").arg(refusal.record).arg(refusal.link, refusal.reason));
    }
    if (summary.refused > summary.refusals.size())
        lines << tr("… and %1 more.").arg(summary.refused - summary.refusals.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace ImportSummaryText
