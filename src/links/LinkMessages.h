#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The message boxes of the link windows, with the captions the program's boxes carry.
namespace LinkMessages {

void error(QWidget *parent, const QString &text,
           QMessageBox::StandardButton button = QMessageBox::Ok);
void information(QWidget *parent, const QString &text);
// A Yes/No question; true for Yes.
bool confirm(QWidget *parent, const QString &text);
// The same, where any answer but No goes ahead.
bool confirmUnlessNo(QWidget *parent, const QString &text);

} // namespace LinkMessages
