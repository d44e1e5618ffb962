#pragma once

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
    ServerThread();
    ~ServerThread();

    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    // Runs `task` on the server thread and waits until it is done.
    void run(const std::function<void()> &task);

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

private:
    QThread m_thread;
    QObject m_anchor; // moved to the thread: the context run() posts to
    std::vector<std::unique_ptr<QObject>> m_objects;
};
