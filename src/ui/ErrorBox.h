#pragma once

#include <QString>

#include <functional>

// The application's standard error box: error icon, the application's title, the error's
// own text. Tests replace the presenter so that no modal box blocks them.
namespace ErrorBox {

using Presenter = std::function<void(const QString &text)>;

void show(const QString &text);

// Runs `handler`; an error it raises ends it and is shown in the error box.
// Returns false when an error was shown.
bool guard(const std::function<void()> &handler);

void setPresenter(Presenter presenter);

} // namespace ErrorBox
