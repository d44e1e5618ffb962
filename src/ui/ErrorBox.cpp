#include "ui/ErrorBox.h"

#include "platform/AppError.h"

#include <QApplication>
#include <QMessageBox>

namespace ErrorBox {

namespace {

Presenter &presenter()
{
    static Presenter current;
    return current;
}

} // namespace

void show(const QString &text)
{
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox::critical(nullptr, QApplication::applicationName(), text);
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
