/*
 * Builds and runs the modal message boxes of the link windows. The public functions differ in
 * icon, caption and buttons, and go through run(), which returns the button chosen; the two
 * questions differ only in how they read an answer that is neither Yes nor No.
 */
#include "links/LinkMessages.h"
#include "ui/ShowRule.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace LinkMessages {

namespace {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const char *caption, QWidget *parent, const QString &text,
                                QMessageBox::StandardButtons buttons)
{
    // Callers only mark the caption for translation; it is looked up here, in the language in
    // force when the box opens.
    QMessageBox box(icon, QCoreApplication::translate("LinkMessages", caption), text, buttons, parent);
    ShowRule::follow(&box);
    // Above the stay-on-top windows it is opened from.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A caller that asks for Yes must ask for No as well, since both buttons are used here
    // unchecked.
    if (buttons.testFlag(QMessageBox::Yes)) {
        box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("LinkMessages", "&Yes"));
        box.button(QMessageBox::No)->setText(QCoreApplication::translate("LinkMessages", "&No"));
        box.setDefaultButton(QMessageBox::Yes);
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // A box ended without a button gives NoButton, which confirm() takes as a refusal and
    // confirmUnlessNo() as consent.
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

} // namespace

void error(QWidget *parent, const QString &text, QMessageBox::StandardButton button)
{
    run(QMessageBox::Critical, QT_TRANSLATE_NOOP("LinkMessages", "Error"), parent, text, button);
}

void information(QWidget *parent, const QString &text)
{
    run(QMessageBox::Information, QT_TRANSLATE_NOOP("LinkMessages", "Information"), parent, text, QMessageBox::Ok);
}

bool confirm(QWidget *parent, const QString &text)
{
    return run(QMessageBox::Question, QT_TRANSLATE_NOOP("LinkMessages", "Confirmation"), parent, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool confirmUnlessNo(QWidget *parent, const QString &text)
{
    return run(QMessageBox::Question, QT_TRANSLATE_NOOP("LinkMessages", "Confirmation"), parent, text, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::No;
}

} // namespace LinkMessages
