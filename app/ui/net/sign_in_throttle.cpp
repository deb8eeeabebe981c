/*
 * Keeps one record per address key with its failures in a row, the time its next try may begin,
 * and whether a try is under way. Begin claims the try and End settles it, either erasing the
 * record or setting the next delay. A Begin that returned zero must be followed by End, or the
 * address keeps being told to wait. The mutex guards the table.
 */
#include "app/ui/net/sign_in_throttle.h"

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
  if (failures > 11) return kLongest;
  // The 10th failure gives 512 seconds; the 11th would give 1024 and is cut to 900. The check
  // above keeps the shift small.
  return std::min(kLongest, std::chrono::seconds(1LL << (failures - 1)));
}

std::string SignInThrottle::KeyOf(const IpAddress& address) {
  // The two families cannot share a key, since their lengths differ.
  const std::size_t kept = address.v4 ? 16 : 8;
  return std::string(reinterpret_cast<const char*>(address.bytes.data()), kept);
}

// Needs mutex_ held. It leaves at least one place free for the record Begin is about to add.
void SignInThrottle::Forget(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    if (!it->second.trying && it->second.next + kMemory < now) {
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  while (records_.size() >= kMaxRecords) {
    auto oldest = std::min_element(records_.begin(), records_.end(),
                                   [](const auto& a, const auto& b) { return a.second.next < b.second.next; });
    records_.erase(oldest);
  }
}

std::chrono::seconds SignInThrottle::Begin(const IpAddress& address) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const std::string key = KeyOf(address);
  auto it = records_.find(key);
  if (it == records_.end()) {
    Forget(now);
    it = records_.emplace(key, Record{}).first;
  }
  Record& record = it->second;
  if (record.trying) return std::chrono::seconds(1);
  // Rounding up matters: 0.2 seconds left must not become zero, which means go ahead.
  if (now < record.next) return std::chrono::ceil<std::chrono::seconds>(record.next - now);
  record.trying = true;
  return std::chrono::seconds(0);
}

// Looks only at the delay, so it can say zero while a try under way makes Begin say one second.
std::chrono::seconds SignInThrottle::Remaining(const IpAddress& address) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const auto it = records_.find(KeyOf(address));
  if (it == records_.end() || now >= it->second.next) return std::chrono::seconds(0);
  return std::chrono::ceil<std::chrono::seconds>(it->second.next - now);
}

void SignInThrottle::End(const IpAddress& address, bool succeeded) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const auto it = records_.find(KeyOf(address));
  if (it == records_.end()) return;
  if (succeeded) {
    records_.erase(it);
    return;
  }
  it->second.trying = false;
  // The delay stops growing after 11 failures, so the cap only bounds the counter.
  it->second.failures = std::min(it->second.failures + 1, 64);
  it->second.next = now + DelayAfter(it->second.failures);
}

}  // namespace app::ui
