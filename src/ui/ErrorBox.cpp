#include "ui/ErrorBox.h"

#include "platform/AppError.h"
#include "ui/StayOnTop.h"
#include "ui/ShowRule.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace ErrorBox {

namespace {

Presenter &presenter()
{
    static Presenter current;
    return current;
}

bool anyTopmostWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->isVisible() && StayOnTop::isOn(window);
    });
}

} // namespace

void show(const QString &text)
{
    if (presenter()) {
        presenter()(text);
        return;
    }
    // No parent: a note it might be raised over can be freed by the watcher while the box is
    // open. Above the program's own stay-on-top windows (notes, link windows), else it would
    // open hidden behind them and block input unseen.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
    ShowRule::follow(&box);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, anyTopmostWindowShown());
    box.exec();
}

bool guard(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const AppError &error) {
        show(error.message());
    } catch (const std::exception &error) {
        show(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

} // namespace ErrorBox
