/*
 * Slows down password guessing in two independent ways: SignInThrottle keeps a growing delay for
 * each key, and GuessRate limits failures over all tries together. A Begin that returned zero must
 * be followed by End with the same key, because the record refuses further tries until then. For
 * GuessRate, Wait is asked before a try and Failed is called after a wrong one.
 */
#include "app/ui/sign_in/sign_in_throttle.h"

#include <algorithm>

namespace app::ui {
namespace {

constexpr std::chrono::seconds kLongest{15 * 60};
// Addresses are forgotten once they have waited out their delay this long without a new failure, and
// the oldest go first beyond this many, so the table stays small whatever arrives.
constexpr std::chrono::hours kMemory{24};
constexpr std::size_t kMaxRecords = 4096;

}  // namespace

SignInThrottle::SignInThrottle(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

std::chrono::seconds SignInThrottle::DelayAfter(int failures) {
  if (failures <= 0) return std::chrono::seconds(0);
  // The tenth failure costs 512 seconds; the eleventh would cost 1024 and is cut to 900. Higher
  // counts return before the shift, which would overflow for a count near 64.
  if (failures > 11) return kLongest;
  return std::min(kLongest, std::chrono::seconds(1LL << (failures - 1)));
}

std::string SignInThrottle::KeyOf(const IpAddress& address) {
  // The two kinds of key differ in length, so an IPv4 key never equals an IPv6 one.
  const std::size_t kept = address.v4 ? 16 : 8;
  return std::string(reinterpret_cast<const char*>(address.bytes.data()), kept);
}

void SignInThrottle::Forget(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    if (!it->second.trying && it->second.next + kMemory < now) {
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  // Begin adds a record right after this, so one place is made free: 4096 records shrink to 4095.
  while (records_.size() >= kMaxRecords) {
    auto oldest = std::min_element(records_.begin(), records_.end(),
                                   [](const auto& a, const auto& b) { return a.second.next < b.second.next; });
    records_.erase(oldest);
  }
}

std::chrono::seconds SignInThrottle::Begin(const std::string& key) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  auto it = records_.find(key);
  if (it == records_.end()) {
    // Only a new key triggers the clean-up, so the iterator of a known key stays valid.
    Forget(now);
    it = records_.emplace(key, Record{}).first;
  }
  Record& record = it->second;
  // How long the open try will take is unknown, so one second is a nominal answer. Without this
  // check, parallel guesses would all pass before the first failure was counted.
  if (record.trying) return std::chrono::seconds(1);
  // Rounding down would turn 0.4 seconds into zero, which means that the try may go ahead.
  if (now < record.next) return std::chrono::ceil<std::chrono::seconds>(record.next - now);
  record.trying = true;
  return std::chrono::seconds(0);
}

std::chrono::seconds SignInThrottle::Remaining(const std::string& key) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const auto it = records_.find(key);
  if (it == records_.end() || now >= it->second.next) return std::chrono::seconds(0);
  return std::chrono::ceil<std::chrono::seconds>(it->second.next - now);
}

void SignInThrottle::End(const std::string& key, bool succeeded) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const auto it = records_.find(key);
  if (it == records_.end()) return;
  if (succeeded) {
    records_.erase(it);
    return;
  }
  it->second.trying = false;
  it->second.failures = std::min(it->second.failures + 1, 64);
  // The delay runs from the end of the try, not from its beginning.
  it->second.next = now + DelayAfter(it->second.failures);
}

GuessRate::GuessRate(int failures, std::chrono::seconds window, std::function<Clock::time_point()> now)
    : failures_(failures), window_(window), now_(std::move(now)) {}

std::chrono::seconds GuessRate::Wait() {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  while (!recent_.empty() && recent_.front() + window_ <= now) recent_.pop_front();
  if (static_cast<int>(recent_.size()) < failures_) return std::chrono::seconds(0);
  // A place opens when the oldest counted failure leaves the window. With the defaults, 20
  // failures of which the oldest is 45 seconds old give a wait of 15 seconds.
  return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(recent_.front() + window_ - now));
}

void GuessRate::Failed() {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  recent_.push_back(now);
  while (static_cast<int>(recent_.size()) > failures_) recent_.pop_front();
}

}  // namespace app::ui
