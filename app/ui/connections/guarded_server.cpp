#include "app/ui/connections/guarded_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "app/ui/connections/socket_wait.h"
#include "app/ui/connections/tls_stream.h"

namespace app::ui {
namespace {

using Clock = SocketClock;

thread_local bool closeAfterResponse = false;
thread_local ConnectionSlots* currentSlots = nullptr;
thread_local ConnectionSlots::Slot* currentSlot = nullptr;

// A socket stream whose reads end at a deadline rather than at a quiet spell, so a client that
// trickles its request cannot stretch it without end.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, const std::atomic<socket_t>& server, std::chrono::milliseconds writeTimeout)
      : sock_(sock), server_(server), writeTimeout_(writeTimeout) {}

  bool WaitRequest(Clock::time_point until) const {
    return buffered_ < filled_ || WaitForSocket(sock_, POLLIN, until, server_);
  }
  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  bool expired() const { return expired_; }

  bool is_readable() const override { return buffered_ < filled_ || const_cast<DeadlineStream*>(this)->WaitReadable(); }
  bool is_writable() const override { return WaitForSocket(sock_, POLLOUT, Clock::now() + writeTimeout_, server_); }

  ssize_t read(char* ptr, size_t size) override {
    if (buffered_ == filled_) {
      if (!WaitReadable()) return -1;
      ssize_t got;
      do {
        got = recv(sock_, buffer_.data(), buffer_.size(), 0);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      buffered_ = 0;
      filled_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, filled_ - buffered_);
    std::memcpy(ptr, buffer_.data() + buffered_, n);
    buffered_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      sent = send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { SocketEndpoint(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { SocketEndpoint(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  bool WaitReadable() {
    if (WaitForSocket(sock_, POLLIN, deadline_, server_)) return true;
    expired_ = Clock::now() >= deadline_;
    return false;
  }

  socket_t sock_;
  const std::atomic<socket_t>& server_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point deadline_ = Clock::now();
  bool expired_ = false;
  std::array<char, 4096> buffer_{};
  std::size_t buffered_ = 0;
  std::size_t filled_ = 0;
};

// An answer that the client can read before the connection closes: what it already sent is taken
// first, and the socket is shut for writing before it closes, so the kernel does not answer with a
// reset instead of the text.
void SendAndClose(socket_t sock, const std::string& response) {
  std::array<char, 4096> scratch{};
  while (recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
  }
  (void)send(sock, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(sock, SHUT_WR);
  pollfd entry{sock, POLLIN, 0};
  if (poll(&entry, 1, 200) > 0) {
    while (recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
    }
  }
}

void Linger(socket_t sock) {
  shutdown(sock, SHUT_WR);
  std::array<char, 4096> scratch{};
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  std::size_t taken = 0;
  while (taken < (256u << 10)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    pollfd entry{sock, POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT);
    if (got <= 0) break;
    taken += static_cast<std::size_t>(got);
  }
}

std::string HtmlResponse(const std::string& status, const std::string& title, const std::string& text) {
  const std::string body = "<!doctype html><title>" + title + "</title><p>" + text + "</p>\n";
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n" +
         "Cache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string& BusyResponse() {
  static const std::string response =
      HtmlResponse("503 Service Unavailable", "dozscan is busy",
                   "dozscan has too many connections open, so it did not serve this one. Close a few of its pages "
                   "or tabs and <a href=\"\">reload this one</a>.");
  return response;
}

void Refuse(socket_t sock) { SendAndClose(sock, BusyResponse()); }

// The value of the Host header of a request head, or nothing.
std::optional<std::string> HostOf(std::string_view head) {
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    if (line.size() > 5 && strncasecmp(line.data(), "host:", 5) == 0) {
      std::string_view value = line.substr(5);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return std::string(value);
    }
  }
  return std::nullopt;
}

// Someone typed http:// before an address served over HTTPS only: the head is read (within the
// deadline) and answered with the address to use, never served.
void AnswerPlainRequest(socket_t sock, Clock::time_point deadline, const std::atomic<socket_t>& server,
                        const std::function<bool(std::string_view)>& knownHost) {
  std::string head;
  std::array<char, 2048> chunk{};
  while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos &&
         WaitForSocket(sock, POLLIN, deadline, server)) {
    const ssize_t got = recv(sock, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (got <= 0) break;
    head.append(chunk.data(), static_cast<std::size_t>(got));
  }
  std::string text = "This address is served over HTTPS only: use <b>https://</b> at its start instead of http://.";
  if (const auto host = HostOf(head); host && knownHost && knownHost(*host)) {
    text = "This address is served over HTTPS only: open <a href=\"https://" + *host + "/\">https://" + *host +
           "/</a> instead.";
  }
  SendAndClose(sock, HtmlResponse("400 Bad Request", "dozscan: use https://", text));
}

}  // namespace

ConnectionSlots::Slot* ConnectionSlots::Enter(const std::string& client, Clock::time_point since) {
  std::lock_guard lock(mutex_);
  if (unidentified_ >= limits_.unidentified) return nullptr;
  slots_.push_back(Slot{client, {}, since});
  ++unidentified_;
  return &slots_.back();
}

bool ConnectionSlots::Identify(Slot* slot, const std::string& browser) {
  std::lock_guard lock(mutex_);
  // A browser's cookie may change under a kept-alive connection (tabs opened at once each got one
  // before the last stayed); the connection stays counted as whose it was first.
  if (!slot->browser.empty()) return true;
  int& mine = perBrowser_[browser];
  if (mine >= limits_.connectionsPerBrowser || identified_ >= limits_.connections) {
    if (mine == 0) perBrowser_.erase(browser);
    return false;
  }
  ++mine;
  ++identified_;
  --unidentified_;
  slot->browser = browser;
  return true;
}

void ConnectionSlots::Leave(Slot* slot) {
  std::lock_guard lock(mutex_);
  if (slot->browser.empty()) {
    --unidentified_;
  } else {
    --identified_;
    if (auto it = perBrowser_.find(slot->browser); it != perBrowser_.end() && --it->second <= 0) perBrowser_.erase(it);
  }
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (&*it == slot) {
      slots_.erase(it);
      break;
    }
  }
}

GuardedServer::GuardedServer(const ServerLimits& limits, std::shared_ptr<ConnectionSlots> slots,
                             ListenerSecurity security)
    : limits_(limits),
      slots_(slots ? std::move(slots) : std::make_shared<ConnectionSlots>(limits)),
      security_(std::move(security)) {
  // What the Keep-Alive header of every answer tells the client: the limits that really hold.
  set_keep_alive_max_count(static_cast<std::size_t>(limits_.requestsPerConnection));
  set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTimeout).count()));
  workers_ = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(limits_.threads));
  room_ = std::make_unique<WaitingRoom>(
      WaitingRoom::Limits{limits_.waiting, limits_.waitingPerClient, limits_.waitingPatience}, security_.tls != nullptr,
      [this](socket_t sock, WaitingRoom::Clock::time_point since) {
        workers_->enqueue([this, sock, since] { Serve(sock, since); });
      });
  // The listener hands each connection over at once, to the waiting room; its queue is only the
  // way in, and its end stops the room and the threads.
  struct Handover final : httplib::TaskQueue {
    explicit Handover(GuardedServer& server) : server(server) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { server.StopWorkers(); }
    GuardedServer& server;
  };
  new_task_queue = [this] { return new Handover(*this); };
}

GuardedServer::~GuardedServer() { StopWorkers(); }

void GuardedServer::StopWorkers() {
  std::call_once(workersStopped_, [this] {
    room_->Stop();
    workers_->shutdown();
  });
}

void GuardedServer::WidenBacklog() {
  const socket_t sock = svr_sock_;
  // Listening again on a listening socket only changes its backlog.
  if (sock != INVALID_SOCKET) ::listen(sock, limits_.backlog);
}

void GuardedServer::CloseAfterResponse(httplib::Response& res) {
  res.set_header("Connection", "close");
  closeAfterResponse = true;
}

bool GuardedServer::Identify(const std::string& browser) {
  return currentSlots && currentSlot && currentSlots->Identify(currentSlot, browser);
}

std::string GuardedServer::CurrentBrowser() { return currentSlot ? currentSlot->browser : std::string(); }

template <class TimedStream>
bool GuardedServer::ServeRequests(TimedStream& stream, ConnectionSlots::Slot* slot) {
  bool first = true;
  for (int left = limits_.requestsPerConnection; left > 0; --left) {
    if (!stream.WaitRequest(first ? slot->since + limits_.firstHeadDeadline : Clock::now() + limits_.idleTimeout))
      break;
    // The first head has the short deadline of a connection nobody knows yet; the clock runs from
    // when the connection was taken.
    stream.SetDeadline(first ? slot->since + limits_.firstHeadDeadline : Clock::now() + limits_.requestDeadline);
    closeAfterResponse = false;
    bool connectionClosed = false;
    const bool served = process_request(stream, left == 1, connectionClosed, [&](httplib::Request&) {
      // The head is in; the body gets a deadline of its own.
      stream.SetDeadline(Clock::now() + limits_.requestDeadline);
    });
    first = false;
    // A request that ran out of time ends the connection: answering it and reading on would let the
    // client start the clock again with every line. A connection that showed no credentials serves
    // one request only (the sign-in), so that it holds no thread while it idles.
    if (!served || connectionClosed || closeAfterResponse || stream.expired() || slot->browser.empty()) break;
  }
  const bool refused = closeAfterResponse;
  closeAfterResponse = false;
  return refused;
}

bool GuardedServer::ServeTls(socket_t sock, ConnectionSlots::Slot* slot) {
  const auto deadline = slot->since + limits_.firstHeadDeadline;
  // A TLS connection opens with a handshake record; anything else is a browser speaking plain HTTP.
  unsigned char first = 0;
  if (!WaitForSocket(sock, POLLIN, deadline, svr_sock_)) return false;
  if (recv(sock, &first, 1, MSG_PEEK | MSG_DONTWAIT) != 1) return false;
  if (first != 0x16) {
    AnswerPlainRequest(sock, deadline, svr_sock_, security_.knownHost);
    return false;
  }
  TlsStream stream(security_.tls, sock, svr_sock_, limits_.writeTimeout);
  if (!stream.Handshake(deadline)) return false;
  return ServeRequests(stream, slot);
}

void GuardedServer::RefuseConnection(socket_t sock) {
  if (!security_.tls) return Refuse(sock);
  // A handshake costs a thread for a moment: only a few refusals at once get one, the rest are
  // closed as they are.
  if (refusing_.fetch_add(1) < 4) {
    TlsStream stream(security_.tls, sock, svr_sock_, limits_.writeTimeout);
    if (stream.Handshake(Clock::now() + std::chrono::milliseconds(500))) {
      stream.SetDeadline(Clock::now() + std::chrono::milliseconds(200));
      std::array<char, 4096> head{};
      (void)stream.read(head.data(), head.size());
      (void)stream.write(BusyResponse().data(), BusyResponse().size());
    }
  }
  refusing_.fetch_sub(1);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  // Outside the allowed addresses a peer learns nothing, not even that this is a web server.
  if (!security_.allow.empty()) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || !security_.allow.Allows(peer)) {
      close(sock);
      return false;
    }
  }
  std::string client;
  int port = 0;
  SocketEndpoint(sock, true, client, port);
  room_->Admit(sock, client);
  return true;
}

void GuardedServer::Serve(socket_t sock, ConnectionSlots::Clock::time_point since) {
  std::string client;
  int port = 0;
  SocketEndpoint(sock, true, client, port);
  // The first request's deadline runs from here: how long the connection waited to speak is the
  // waiting room's concern.
  (void)since;
  if (ConnectionSlots::Slot* slot = slots_->Enter(client, ConnectionSlots::Clock::now())) {
    currentSlots = slots_.get();
    currentSlot = slot;
    bool refused = false;
    if (security_.tls) {
      refused = ServeTls(sock, slot);
    } else {
      DeadlineStream stream(sock, svr_sock_, limits_.writeTimeout);
      refused = ServeRequests(stream, slot);
    }
    currentSlot = nullptr;
    currentSlots = nullptr;
    slots_->Leave(slot);
    // A refusal came before the body was read: what the client still sends is taken for a moment,
    // so that the close does not become a reset that throws the answer away before the client read
    // it. Only once the slot is left: a crowd of refusals waiting for their clients would otherwise
    // hold every slot for connections not yet known, and keep out the browsers that come meanwhile.
    if (refused) Linger(sock);
  } else {
    RefuseConnection(sock);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace app::ui
