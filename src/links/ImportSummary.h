#pragma once

#include "links/LinkImport.h"

#include "ui_ImportSummary.h"

#include <QDialog>

// What an import would do, shown before anything is stored (ImportSummaryText), with the
// choice for the links stored already whose texts differ. OK stores, Cancel stores nothing.
class TImportSummary : public QDialog, public Ui::TImportSummary
{
    Q_OBJECT

public:
    TImportSummary(const LinkImportSummary &summary, const QString &fileName, QWidget *parent = nullptr);

    LinkMerge::Choice choice() const;
};
