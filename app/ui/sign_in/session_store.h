// The browsers signed in beyond loopback. A browser holds a random cookie value; the server keeps only
// a hash of it, so a lookup reveals nothing through its timing, and a session ends after a day
// without a request, a week after its sign-in whatever its use, or when the browser signs out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace app::ui {

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::hours kIdleLimit{24};
  static constexpr std::chrono::hours kLifeLimit{7 * 24};

  explicit SessionStore(std::function<Clock::time_point()> now = Clock::now, std::size_t capacity = 256);

  struct Opened {
    std::string cookie;  // for the browser, never stored or logged
    std::string id;      // names the session inside the server
  };
  Opened Open();

  struct Found {
    std::string id;
    bool refreshCookie = false;  // the browser's copy expires within a day of when it was last sent
  };
  // The session of a cookie value, when it is one and has not been idle too long; `touch` counts the
  // request as use.
  std::optional<Found> Find(std::string_view cookie, bool touch = true);
  // Whether the session of this id still stands, without counting as use.
  bool Alive(const std::string& id);
  void Close(std::string_view cookie);
  void CookieSent(const std::string& id);
  // The id of the session a cookie value would name.
  static std::string IdOf(std::string_view cookie);

 private:
  struct Entry {
    Clock::time_point used;
    Clock::time_point cookieSent;
    Clock::time_point opened;
  };
  bool Expired(const Entry& entry, Clock::time_point now) const {
    return now - entry.used > kIdleLimit || now - entry.opened > kLifeLimit;
  }

  std::function<Clock::time_point()> now_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace app::ui
