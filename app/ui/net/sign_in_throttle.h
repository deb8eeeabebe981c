// Failed sign-ins from one address slow that address down: after the n-th failure in a row its next
// try is heard only after 2^(n-1) seconds (at most a quarter of an hour). A try that comes too soon
// is answered at once with the time left, so a guesser holds no thread while it waits. IPv6 peers are
// counted by their /64, which one household or one attacker usually has whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/ui/net/address_range.h"

namespace app::ui {

class SignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SignInThrottle(std::function<Clock::time_point()> now = Clock::now);

  // Zero when this address may try now, and the try is then its only one until End; otherwise how
  // long it has to wait (rounded up to whole seconds).
  std::chrono::seconds Begin(const IpAddress& address);
  void End(const IpAddress& address, bool succeeded);
  // How long this address has to wait now, without trying.
  std::chrono::seconds Remaining(const IpAddress& address);

  static std::chrono::seconds DelayAfter(int failures);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point next{};
    bool trying = false;
  };
  static std::string KeyOf(const IpAddress& address);
  void Forget(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
};

}  // namespace app::ui
