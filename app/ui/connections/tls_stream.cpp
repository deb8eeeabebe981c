/*
 * Runs OpenSSL over a non-blocking socket: each call is tried first, and only when it asks to read
 * or write does the thread wait and repeat it. The handshake comes first; after it one deadline
 * bounds the reads until SetDeadline moves it, while each write gets its own time limit.
 */
#include "app/ui/connections/tls_stream.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <climits>

namespace app::ui {

TlsStream::TlsStream(SSL_CTX* context, socket_t sock, const std::atomic<socket_t>& server,
                     std::chrono::milliseconds writeTimeout)
    : ssl_(SSL_new(context)), sock_(sock), server_(server), writeTimeout_(writeTimeout) {
  // On a blocking socket, SSL_accept or SSL_read could sleep inside the library on a partial
  // record, past the deadline.
  fcntl(sock_, F_SETFL, fcntl(sock_, F_GETFL) | O_NONBLOCK);
  if (ssl_) SSL_set_fd(ssl_, sock_);
}

TlsStream::~TlsStream() {
  if (!ssl_) return;
  // A close notice when the connection ended in order; never a wait for the peer's.
  if (established_) SSL_shutdown(ssl_);
  SSL_free(ssl_);
  // The error queue belongs to the thread; entries left in it could make SSL_get_error misjudge a
  // later call there.
  ERR_clear_error();
}

bool TlsStream::WaitAsked(int error, SocketClock::time_point until) {
  if (error == SSL_ERROR_WANT_READ) return WaitForSocket(sock_, POLLIN, until, server_);
  if (error == SSL_ERROR_WANT_WRITE) return WaitForSocket(sock_, POLLOUT, until, server_);
  return false;
}

bool TlsStream::Handshake(SocketClock::time_point deadline) {
  if (!ssl_) return false;
  for (;;) {
    const int result = SSL_accept(ssl_);
    if (result == 1) {
      established_ = true;
      return true;
    }
    const int error = SSL_get_error(ssl_, result);
    if (!WaitAsked(error, deadline)) {
      ERR_clear_error();
      return false;
    }
  }
}

bool TlsStream::WaitRequest(SocketClock::time_point until) const {
  // Bytes OpenSSL has already taken off the socket are invisible to poll, so they are asked about
  // first.
  return SSL_has_pending(ssl_) == 1 || WaitForSocket(sock_, POLLIN, until, server_);
}

bool TlsStream::is_readable() const {
  if (SSL_pending(ssl_) > 0) return true;
  auto* self = const_cast<TlsStream*>(this);
  if (WaitForSocket(sock_, POLLIN, deadline_, server_)) return true;
  self->expired_ = SocketClock::now() >= deadline_;
  return false;
}

bool TlsStream::is_writable() const {
  return WaitForSocket(sock_, POLLOUT, SocketClock::now() + writeTimeout_, server_);
}

ssize_t TlsStream::read(char* ptr, size_t size) {
  const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  for (;;) {
    const int got = SSL_read(ssl_, ptr, want);
    if (got > 0) return got;
    const int error = SSL_get_error(ssl_, got);
    // The peer's close notice is an orderly end of stream, told apart from the -1 of a failure or
    // timeout.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (!WaitAsked(error, deadline_)) {
      expired_ = SocketClock::now() >= deadline_;
      ERR_clear_error();
      return -1;
    }
  }
}

ssize_t TlsStream::write(const char* ptr, size_t size) {
  const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  const auto until = SocketClock::now() + writeTimeout_;
  for (;;) {
    // A repeated SSL_write must get the same buffer and length, so neither changes inside the
    // loop.
    const int sent = SSL_write(ssl_, ptr, want);
    if (sent > 0) return sent;
    const int error = SSL_get_error(ssl_, sent);
    if (!WaitAsked(error, until)) {
      ERR_clear_error();
      return -1;
    }
  }
}

}  // namespace app::ui
