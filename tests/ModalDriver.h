#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Acts on the next modal window of type T as soon as it is shown, from inside its modal loop.
// The returned flag tells whether it came. It is looked for every `pollMs` milliseconds.
template<typename T>
std::shared_ptr<bool> whenModal(std::function<void(T *)> act, int pollMs = 5)
{
    auto came = std::make_shared<bool>(false);
    auto *poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("modalPoll"));
    poll->setInterval(pollMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, came, act] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *came = true;
        act(window);
    });
    poll->start();
    return came;
}

// Gives up waiting for modal windows that never came.
inline void stopWaitingForModals()
{
    qDeleteAll(qApp->findChildren<QTimer *>(QStringLiteral("modalPoll")));
}
