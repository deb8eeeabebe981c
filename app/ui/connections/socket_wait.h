// Waiting on a connection's socket in short slices, so that a server that stops is noticed soon and
// no client can hold a thread past a deadline.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

namespace app::ui {

using SocketClock = std::chrono::steady_clock;

// Polls for `events` until they come, `until` passes or the server stops (its listening socket is
// gone); true when they came.
bool WaitForSocket(socket_t sock, short events, SocketClock::time_point until, const std::atomic<socket_t>& server);

// The address and port of the peer (or of this end) as text.
void SocketEndpoint(socket_t sock, bool peer, std::string& ip, int& port);

}  // namespace app::ui
