// The event stream: each browser follows the windows' state, and beyond loopback the seat, from here.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/ui/server/http_replies.h"
#include "app/ui/server/ui_server.h"
#include "app/ui/server/ui_server_network.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// A silent stream is probed this often, so that the thread of a closed tab comes back soon.
constexpr std::chrono::seconds kKeepAlive{2};
// Beyond loopback a stream also looks this often at who is at the controls and whether its browser is
// still signed in, neither of which changes the windows' state.
constexpr std::chrono::milliseconds kSeatLook{250};

}  // namespace

bool UiServer::OpenStream(const std::string& browser) {
  std::lock_guard lock(streams_);
  // Browsers without a cookie of their own are scripts; they share the whole allowance.
  const bool own = browser.rfind("t:", 0) != 0;
  if (openStreams_ >= limits_.eventStreams || (own && streamsPerBrowser_[browser] >= limits_.eventStreamsPerBrowser)) {
    if (own && streamsPerBrowser_[browser] == 0) streamsPerBrowser_.erase(browser);
    return false;
  }
  ++openStreams_;
  if (own) ++streamsPerBrowser_[browser];
  return true;
}

void UiServer::CloseStream(const std::string& browser) {
  std::lock_guard lock(streams_);
  --openStreams_;
  if (auto it = streamsPerBrowser_.find(browser); it != streamsPerBrowser_.end() && --it->second <= 0) {
    streamsPerBrowser_.erase(it);
  }
}

void UiServer::InstallEventStream(GuardedServer& http) {
  http.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string browser = GuardedServer::CurrentBrowser();
    if (!OpenStream(browser)) {
      GuardedServer::CloseAfterResponse(res);
      return SendError(res, 503, "dozscan follows too many browsers already");
    }
    struct Progress {
      std::uint64_t seen = 0;
      std::string seat;
      std::chrono::steady_clock::time_point wrote = std::chrono::steady_clock::now();
    };
    auto progress = std::make_shared<Progress>();
    const std::string who = network_ ? network_->Who(req) : std::string();
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, progress, who](std::size_t, httplib::DataSink& sink) {
          const FeedState state = ui_.Feed().WaitNewer(progress->seen, network_ ? kSeatLook : kKeepAlive);
          if (!sink.is_writable()) return false;
          if (stopping_ || ui_.Feed().closed()) {
            // The last word, so the page can tell a stop from a lost connection.
            static const std::string farewell = "event: stopped\ndata: {}\n\n";
            sink.write(farewell.data(), farewell.size());
            return false;
          }
          if (network_ && !network_->sessions.Alive(who)) {
            static const std::string signedOut = "event: signedout\ndata: {}\n\n";
            sink.write(signedOut.data(), signedOut.size());
            return false;
          }
          std::string message;
          if (state.version > progress->seen) {
            progress->seen = state.version;
            message = "id: " + std::to_string(state.version) + "\nevent: state\ndata: " + state.state + "\n\n";
          }
          if (network_) {
            const ControlSeat::View view = network_->seat.ViewFor(who);
            const std::string seat = json{
                {"holder", view.holder.empty() ? json(nullptr) : json(view.holder)},
                {"canTakeOver",
                 view.canTakeOver}}.dump();
            if (seat != progress->seat) {
              progress->seat = seat;
              message += "event: seat\ndata: " + seat + "\n\n";
            }
          }
          const auto now = std::chrono::steady_clock::now();
          if (message.empty()) {
            if (now - progress->wrote < kKeepAlive) return true;
            message = ": keep-alive\n\n";
          }
          progress->wrote = now;
          return sink.write(message.data(), message.size());
        },
        [this, browser](bool) { CloseStream(browser); });
  });
}

}  // namespace app::ui
