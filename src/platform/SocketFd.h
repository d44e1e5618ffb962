/*
 * Move-only holder of a descriptor, with -1 for none: a move empties its source through release(),
 * so one object is left to close it.
 */
#pragma once

#include <utility>

#include <unistd.h>

// Owns one socket descriptor and closes it, unless it was handed on with release().
class SocketFd
{
public:
    SocketFd() = default;
    explicit SocketFd(int fd) : m_fd(fd) {}
    ~SocketFd() { reset(); }
    SocketFd(SocketFd &&other) noexcept : m_fd(other.release()) {}
    SocketFd &operator=(SocketFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        // `fd` must not be the descriptor already held, which would be closed and then kept.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};
