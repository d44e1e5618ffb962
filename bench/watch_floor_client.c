/* The floor for watching two browsers: a plain C client of the conversation layer
 * (docs/conversation.md) that does, every 50 ms, what the watcher's tick does on the wire and
 * nothing else: two requests for item "-1" to each of the two browser services, each
 * request sent only after the answer to the one before it has been read.
 *
 *   watch_floor_client <conversation folder> <seconds> [sequential|overlapped|ticks]
 *
 * "sequential" (the default) makes the four round trips one after the other, Internet
 * Explorer first. "overlapped" sends both first requests, reads both answers, then both
 * second requests, for comparison. "ticks" only wakes every 50 ms and asks nothing: what the
 * loop itself costs, to be taken off the others to see their round trips alone. At the end
 * it prints one line:
 *
 *   cpu_ms=<CPU time of the loop> seconds=<wall time> requests=<sent> answers=<DATA answers>
 *   sleeps=<voluntary context switches of the loop>
 *
 * Exit status 1 with a message on stderr when a service cannot be opened or a stream breaks.
 */

#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

enum { TickNs = 50 * 1000 * 1000, Sides = 2, BufferBytes = 1 << 16 };

struct side {
    int fd;
    char buffer[BufferBytes];
    size_t used;
};

static const char *const services[Sides] = { "iexplore", "firefox" };
static unsigned long long next_id = 1;
static long requests, answers;

static void fail(const char *what)
{
    fprintf(stderr, "watch_floor_client: %s: %s\n", what, errno ? strerror(errno) : "protocol");
    exit(1);
}

static void send_all(int fd, const char *text, size_t length)
{
    while (length > 0) {
        ssize_t n = send(fd, text, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("send");
        text += n;
        length -= (size_t)n;
    }
}

/* Reads until the buffer holds one whole answer and consumes it; 1 for DATA, 0 for NO. */
static int read_answer(struct side *s)
{
    for (;;) {
        char *end = memchr(s->buffer, '\n', s->used);
        if (end != NULL) {
            size_t header = (size_t)(end - s->buffer) + 1;
            size_t data = 0;
            const int is_data = strncmp(s->buffer, "DATA ", 5) == 0;
            if (is_data) {
                const char *size = memrchr(s->buffer, ' ', header - 1);
                data = strtoul(size + 1, NULL, 10);
            } else if (strncmp(s->buffer, "NO ", 3) != 0) {
                errno = 0;
                fail("answer");
            }
            if (s->used >= header + data) {
                answers += is_data;
                memmove(s->buffer, s->buffer + header + data, s->used - header - data);
                s->used -= header + data;
                return is_data;
            }
        }
        if (s->used == sizeof s->buffer) {
            errno = 0;
            fail("answer too long");
        }
        ssize_t n = recv(s->fd, s->buffer + s->used, sizeof s->buffer - s->used, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("recv");
        s->used += (size_t)n;
    }
}

static void send_request(struct side *s)
{
    char line[64];
    int length = snprintf(line, sizeof line, "REQUEST %llu -1 CF_TEXT\n", next_id++);
    send_all(s->fd, line, (size_t)length);
    ++requests;
}

static void open_side(struct side *s, const char *folder, const char *service)
{
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", folder, service) >= (int)sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        fail(service);
    }
    s->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0 || connect(s->fd, (struct sockaddr *)&address, sizeof address) != 0)
        fail(service);
    static const char greeting[] = "CONNECT WWW_GetWindowInfo\n";
    send_all(s->fd, greeting, sizeof greeting - 1);
    s->used = 0;
    while (memchr(s->buffer, '\n', s->used) == NULL) {
        ssize_t n = recv(s->fd, s->buffer + s->used, sizeof s->buffer - s->used, 0);
        if (n <= 0)
            fail(service);
        s->used += (size_t)n;
    }
    if (strncmp(s->buffer, "OK\n", 3) != 0) {
        errno = 0;
        fail(service);
    }
    memmove(s->buffer, s->buffer + 3, s->used - 3);
    s->used -= 3;
}

static double seconds_of(const struct timespec *t)
{
    return (double)t->tv_sec + (double)t->tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s <conversation folder> <seconds> [sequential|overlapped|ticks]\n", argv[0]);
        return 2;
    }
    const double duration = atof(argv[2]);
    const int overlapped = argc == 4 && strcmp(argv[3], "overlapped") == 0;
    const int ticks_only = argc == 4 && strcmp(argv[3], "ticks") == 0;
    static struct side sides[Sides];
    for (int i = 0; i < Sides; ++i)
        open_side(&sides[i], argv[1], services[i]);

    struct timespec cpu_start, cpu_end, wall_start, wall_end, tick;
    struct rusage usage_start, usage_end;
    getrusage(RUSAGE_SELF, &usage_start);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
    clock_gettime(CLOCK_MONOTONIC, &wall_start);
    tick = wall_start;
    for (;;) {
        tick.tv_nsec += TickNs;
        if (tick.tv_nsec >= 1000000000L) {
            tick.tv_nsec -= 1000000000L;
            ++tick.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, NULL) == EINTR) {
        }
        if (seconds_of(&tick) - seconds_of(&wall_start) > duration)
            break;
        if (ticks_only)
            continue;
        /* The second request of a side only after its first gave data, as the watcher does. */
        if (overlapped) {
            int asking[Sides] = { 1, 1 };
            for (int round = 0; round < 2; ++round) {
                for (int i = 0; i < Sides; ++i) {
                    if (asking[i])
                        send_request(&sides[i]);
                }
                for (int i = 0; i < Sides; ++i) {
                    if (asking[i])
                        asking[i] = read_answer(&sides[i]);
                }
            }
        } else {
            for (int i = 0; i < Sides; ++i) {
                send_request(&sides[i]);
                if (read_answer(&sides[i])) {
                    send_request(&sides[i]);
                    read_answer(&sides[i]);
                }
            }
        }
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
    clock_gettime(CLOCK_MONOTONIC, &wall_end);
    getrusage(RUSAGE_SELF, &usage_end);
    printf("cpu_ms=%.3f seconds=%.3f requests=%ld answers=%ld sleeps=%ld\n",
           (seconds_of(&cpu_end) - seconds_of(&cpu_start)) * 1e3, seconds_of(&wall_end) - seconds_of(&wall_start),
           requests, answers, usage_end.ru_nvcsw - usage_start.ru_nvcsw);
    for (int i = 0; i < Sides; ++i)
        close(sides[i].fd);
    return 0;
}
