// A TLS connection as httplib's server reads and writes it, with the guarded server's deadlines: the
// handshake and each request must be done by a deadline, however slowly the client sends.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>

#include "app/ui/connections/socket_wait.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace app::ui {

class TlsStream final : public httplib::Stream {
 public:
  // Takes a socket whose handshake has not begun; makes it non-blocking.
  TlsStream(SSL_CTX* context, socket_t sock, const std::atomic<socket_t>& server,
            std::chrono::milliseconds writeTimeout);
  ~TlsStream() override;
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // The handshake, by `deadline`; false when it failed or ran out of time.
  bool Handshake(SocketClock::time_point deadline);

  // Whether a next request begins by `until`: bytes already taken in, or more on the socket.
  bool WaitRequest(SocketClock::time_point until) const;
  void SetDeadline(SocketClock::time_point deadline) { deadline_ = deadline; }
  bool expired() const { return expired_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override { SocketEndpoint(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { SocketEndpoint(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // Waits for what the last call asked for (more bytes or room to send) until `until`.
  bool WaitAsked(int error, SocketClock::time_point until);

  SSL* ssl_;
  socket_t sock_;
  const std::atomic<socket_t>& server_;
  std::chrono::milliseconds writeTimeout_;
  SocketClock::time_point deadline_ = SocketClock::now();
  bool expired_ = false;
  bool established_ = false;
};

}  // namespace app::ui
