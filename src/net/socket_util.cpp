/*
 * Thin wrappers over POSIX socket calls: readable text for an error number on any thread, the
 * options each socket gets once it is created or accepted, a send time-out, the blocking mode, and
 * shutdown and close calls that ignore failures and negative descriptors.
 */
#include "net/socket_util.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv::net::sock {

namespace {

// strerror_r comes in two forms: the POSIX one fills the buffer and returns 0 on success, the GNU
// one returns the text, which may lie outside the buffer.
[[maybe_unused]] const char* strerror_result(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }

}  // namespace

std::string system_text(int err) {
    char buf[256] = {};
    // Overload resolution on strerror_r's return type picks the matching helper above, so this one
    // line builds against either variant.
    return strerror_result(::strerror_r(err, buf, sizeof buf), buf);
}

std::string error_text(int err) {
    // A blocked send whose SO_SNDTIMEO has run out fails with EAGAIN or EWOULDBLOCK, so these read
    // as a time-out rather than as a resource error.
    if (err == EAGAIN || err == EWOULDBLOCK || err == ETIMEDOUT) return "timed out";
    return system_text(err);
}

void prepare(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    // If F_GETFD fails the close-on-exec flag is skipped; the options below are still set, and
    // their failures are ignored.
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    int nodelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
}

void set_send_timeout(int fd, std::chrono::milliseconds t) {
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(t.count() / 1000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>((t.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void set_nonblocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    // If the flags cannot be read, the mode is left as it is rather than overwritten with a guess.
    if (flags < 0) return;
    ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

void shutdown_quietly(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void close_quietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace tv::net::sock
