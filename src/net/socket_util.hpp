#pragma once
// Small POSIX socket helpers shared by the relay server and the client.

#include <chrono>
#include <string>

namespace tv::net::sock {

// The system's text for an error number ("Connection refused"), safe on any thread.
std::string system_text(int err);
// The same, but "timed out" for time-outs.
std::string error_text(int err);

// Options every game socket gets: closed on exec (a launched browser must not inherit the port),
// no SIGPIPE where the platform needs a socket option for it, and no small-write delay.
void prepare(int fd);
// Bounds how long one blocked write may wait for the peer to take data.
void set_send_timeout(int fd, std::chrono::milliseconds t);
void set_nonblocking(int fd, bool on);
// shutdown() both directions, ignoring errors: wakes threads blocked on the socket.
void shutdown_quietly(int fd);
void close_quietly(int fd);

}  // namespace tv::net::sock
