/*
 * Fills a dialog from a finished import survey and turns the checked option into a merge choice.
 * The constructor sets the controls once from the summary; choice() reads the options at the time
 * of the call, so it is to be asked after the dialog was accepted.
 */
#include "links/ImportSummary.h"

#include "links/ImportSummaryText.h"
#include "ui/ShowRule.h"

#include <QPushButton>

TImportSummary::TImportSummary(const LinkImportSummary &summary, const QString &fileName, QWidget *parent)
    : QDialog(parent)
{
    ShowRule::follow(this);
    setupUi(this);
    CountsLabel->setText(ImportSummaryText::counts(summary, fileName));
    const QString refused = ImportSummaryText::refusals(summary);
    RefusedLabel->setVisible(!refused.isEmpty());
    RefusedList->setVisible(!refused.isEmpty());
    RefusedList->setPlainText(refused);
    // The choice concerns differing links only, so without any it is greyed out.
    ChoiceBox->setEnabled(summary.differing > 0);
    QPushButton *ok = Buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("&Import"));
    ok->setAccessibleName(tr("Import"));
    // Nothing to store: only Cancel is of use.
    ok->setEnabled(summary.added > 0 || summary.differing > 0);
    Buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

LinkMerge::Choice TImportSummary::choice() const
{
    if (TakeTheirs->isChecked())
        return LinkMerge::Choice::TakeTheirs;
    if (KeepBoth->isChecked())
        return LinkMerge::Choice::KeepBoth;
    // With neither other option checked, the stored texts are kept.
    return LinkMerge::Choice::KeepMine;
}
