#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Runs servers on a thread of their own: the client under test blocks the test's thread
// while it waits for an answer. Objects made here are created and destroyed on that thread.
class ServerThread
{
public:
    ServerThread()
    {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
    }

    ~ServerThread()
    {
        run([this] { m_objects.clear(); });
        m_thread.quit();
        m_thread.wait();
    }

    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    // Runs `task` on the server thread and waits until it is done.
    void run(const std::function<void()> &task)
    {
        QMetaObject::invokeMethod(&m_anchor, task, Qt::BlockingQueuedConnection);
    }

    template <class T, class... Args>
    T *make(Args &&...args)
    {
        T *made = nullptr;
        run([&] {
            auto object = std::make_unique<T>(std::forward<Args>(args)...);
            made = object.get();
            m_objects.push_back(std::move(object));
        });
        return made;
    }

    // Destroys, on the server thread, an object that make() returned.
    void destroy(QObject *object)
    {
        run([this, object] {
            std::erase_if(m_objects, [object](const auto &owned) { return owned.get() == object; });
        });
    }

private:
    QThread m_thread;
    QObject m_anchor; // moved to the thread: the context run() posts to
    std::vector<std::unique_ptr<QObject>> m_objects;
};
