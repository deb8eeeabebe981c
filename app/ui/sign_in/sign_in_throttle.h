// Failed sign-ins from one address slow that address down: after the n-th failure in a row its next
// try is heard only after 2^(n-1) seconds (at most a quarter of an hour). A try that comes too soon
// is answered at once with the time left, so a guesser holds no thread while it waits. IPv6 peers are
// counted by their /64, which one household or one attacker usually has whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/ui/reach/address_range.h"

namespace app::ui {

class SignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SignInThrottle(std::function<Clock::time_point()> now = Clock::now);

  // Zero when this address may try now, and the try is then its only one until End; otherwise how
  // long it has to wait (rounded up to whole seconds).
  std::chrono::seconds Begin(const IpAddress& address) { return Begin(KeyOf(address)); }
  void End(const IpAddress& address, bool succeeded) { End(KeyOf(address), succeeded); }
  // How long this address has to wait now, without trying.
  std::chrono::seconds Remaining(const IpAddress& address) { return Remaining(KeyOf(address)); }
  // The same for whatever else tries, by a key of its own (a device cookie's id, prefixed so that it
  // is never an address's key).
  std::chrono::seconds Begin(const std::string& key);
  void End(const std::string& key, bool succeeded);
  std::chrono::seconds Remaining(const std::string& key);

  static std::chrono::seconds DelayAfter(int failures);

  struct Record {
    int failures = 0;
    Clock::time_point next{};
    bool trying = false;
  };
  static std::string KeyOf(const IpAddress& address);

 private:
  void Forget(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

// Failed sign-ins across all addresses: at most `failures` within `window`, so that many addresses
// together guess no faster than a few.
class GuessRate {
 public:
  using Clock = std::chrono::steady_clock;
  explicit GuessRate(int failures = 20, std::chrono::seconds window = std::chrono::minutes(1),
                     std::function<Clock::time_point()> now = Clock::now);
  // Zero when a try may be heard now, else how long until one may.
  std::chrono::seconds Wait();
  void Failed();

 private:
  int failures_;
  std::chrono::seconds window_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace app::ui
