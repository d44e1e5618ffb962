/*
 * Starts a thread with an event loop, hands it blocking tasks through the anchor object and stops
 * it on destruction.
 */
#include "ServerThread_helper.h"

ServerThread::ServerThread()
{
    m_anchor.moveToThread(&m_thread);
    m_thread.start();
}

ServerThread::~ServerThread()
{
    // The objects must go while the event loop still runs; after quit() this blocking call would
    // not return.
    run([this] { m_objects.clear(); });
    m_thread.quit();
    m_thread.wait();
}

void ServerThread::run(const std::function<void()> &task)
{
    QMetaObject::invokeMethod(&m_anchor, task, Qt::BlockingQueuedConnection);
}
