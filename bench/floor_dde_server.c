/* The floor for the bridge's benchmark: a plain C conversation server that answers the
 * same requests the bridge does, with nothing but poll(), read() and write().
 *
 *   floor_dde_server <socket path> <topic> <reply>
 *
 * Listens on <socket path>, accepts peers of this user, answers "CONNECT <topic>" with OK
 * and "REQUEST <id> -1 CF_TEXT" with <reply>; any other item or format gets NO. Prints
 * "ready" once it listens and runs until it is killed or stdin ends. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

enum { MaxPeers = 16, LineBytes = 4096 };

/* A slot is free while fd is -1. used counts the bytes at the start of line that were read but do
   not yet make a whole line. */
struct peer {
    int fd;
    int open;
    size_t used;
    char line[LineBytes + 1];
};

static const char *topic;
static const char *reply;
static size_t replyBytes;
static struct peer peers[MaxPeers];

/* Goes on after a short or interrupted write, so 0 means that all the bytes were handed over. */
static int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

/* 0 to go on, -1 to drop the peer. */
static int handleLine(struct peer *p, char *line)
{
    char head[64];
    if (!p->open) {
        if (strncmp(line, "CONNECT ", 8) != 0)
            return -1;
        if (strcasecmp(line + 8, topic) != 0) {
            writeAll(p->fd, "NO\n", 3);
            return -1;
        }
        p->open = 1;
        return writeAll(p->fd, "OK\n", 3);
    }
    if (strncmp(line, "REQUEST ", 8) != 0)
        return -1;
    char *id = line + 8;
    /* The id ends at the first space and the format starts after the last, so an item may itself
       hold spaces. In "7 -1 CF_TEXT" the spaces are at 1 and 4 and the item is "-1"; "7 CF_TEXT"
       has only one space, so the peer is dropped. */
    char *idEnd = strchr(id, ' ');
    char *format = strrchr(id, ' ');
    if (!idEnd || format <= idEnd + 1)
        return -1;
    *idEnd = '\0';
    *format++ = '\0';
    const char *item = idEnd + 1;
    if (strcmp(item, "-1") == 0 && strcmp(format, "CF_TEXT") == 0) {
        /* One write for header and data, as a careful server would do. */
        char answer[64 + 65536];
        /* The size counts the reply alone: id 7 with the reply "hello" gives "DATA 7 5" and a
           newline, 9 bytes, then the 5 bytes with no newline after them. */
        const int n = snprintf(head, sizeof head, "DATA %s %zu\n", id, replyBytes);
        if (n < 0 || (size_t)n + replyBytes > sizeof answer)
            return -1;
        memcpy(answer, head, (size_t)n);
        memcpy(answer + n, reply, replyBytes);
        return writeAll(p->fd, answer, (size_t)n + replyBytes);
    }
    const int n = snprintf(head, sizeof head, "NO %s\n", id);
    return writeAll(p->fd, head, (size_t)n);
}

/* 0 to go on, -1 to drop the peer. */
static int readFrom(struct peer *p)
{
    /* Appends to the unfinished line of an earlier read. The room is never 0, which would look
       like the end of the stream, because a buffer left full drops the peer below. */
    const ssize_t n = read(p->fd, p->line + p->used, LineBytes - p->used);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    if (n <= 0)
        return -1;
    p->used += (size_t)n;
    size_t start = 0;
    for (;;) {
        char *end = memchr(p->line + start, '\n', p->used - start);
        if (!end)
            break;
        *end = '\0';
        if (handleLine(p, p->line + start) < 0)
            return -1;
        start = (size_t)(end - p->line) + 1;
    }
    /* Keeps the unfinished rest for the next read: after "REQUEST 1 -1 CF_TEXT", its newline and
       "REQ", start is 21 and used becomes 3. */
    memmove(p->line, p->line + start, p->used - start);
    p->used -= start;
    return p->used < LineBytes ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <socket path> <topic> <reply>\n", argv[0]);
        return 2;
    }
    topic = argv[2];
    reply = argv[3];
    replyBytes = strlen(reply);
    /* A write to a peer that has gone then fails with EPIPE and costs only that peer, not the
       process. */
    signal(SIGPIPE, SIG_IGN);

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = { .sun_family = AF_UNIX };
    if (listener < 0 || strlen(argv[1]) >= sizeof address.sun_path) {
        fprintf(stderr, "cannot make a socket for %s\n", argv[1]);
        return 1;
    }
    strcpy(address.sun_path, argv[1]);
    /* bind fails on a path that exists, such as the socket file left by a killed run. */
    unlink(argv[1]);
    if (bind(listener, (struct sockaddr *)&address, sizeof address) < 0 || listen(listener, 16) < 0) {
        fprintf(stderr, "cannot listen on %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    /* Zeroed slots would count as taken, since 0 is a valid descriptor. */
    for (int i = 0; i < MaxPeers; ++i)
        peers[i].fd = -1;
    puts("ready");
    /* Into a pipe stdout is fully buffered, and a waiting reader would not see the line. */
    fflush(stdout);

    for (;;) {
        struct pollfd fds[MaxPeers + 2];
        int slot[MaxPeers + 2];
        nfds_t count = 0;
        fds[count++] = (struct pollfd){ .fd = STDIN_FILENO, .events = POLLIN };
        fds[count++] = (struct pollfd){ .fd = listener, .events = POLLIN };
        for (int i = 0; i < MaxPeers; ++i) {
            if (peers[i].fd >= 0) {
                slot[count] = i;
                fds[count++] = (struct pollfd){ .fd = peers[i].fd, .events = POLLIN };
            }
        }
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents) {
            char sink[256];
            if (read(STDIN_FILENO, sink, sizeof sink) <= 0)
                break;
        }
        if (fds[1].revents & POLLIN) {
            /* Accepted even with no slot free, then closed: left in the backlog it would wake poll
               again at once. */
            const int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
            struct ucred cred;
            socklen_t size = sizeof cred;
            int i = 0;
            while (i < MaxPeers && peers[i].fd >= 0)
                ++i;
            if (fd >= 0 && (i == MaxPeers || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) < 0
                            || cred.uid != getuid())) {
                close(fd);
            } else if (fd >= 0) {
                /* Also clears open and used, so a reused slot starts without the last peer's
                   state. */
                peers[i] = (struct peer){ .fd = fd };
            }
        }
        /* A peer accepted just now has no entry in fds and waits for the next turn. */
        for (nfds_t k = 2; k < count; ++k) {
            struct peer *p = &peers[slot[k]];
            if (fds[k].revents && readFrom(p) < 0) {
                close(p->fd);
                p->fd = -1;
            }
        }
    }
    unlink(argv[1]);
    return 0;
}
