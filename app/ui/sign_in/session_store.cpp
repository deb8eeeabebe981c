/*
 * Opens, finds and ends sign-in sessions in a map in memory, keyed by a hash of the cookie value.
 * Open returns the cookie and the id, Find leads from a cookie to its id, and Alive and CookieSent
 * need the id alone. Expired entries go when Find meets them or when Open sweeps the map, so no
 * timer is involved.
 */
#include "app/ui/sign_in/session_store.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace app::ui {
namespace {

// The browser's cookie is sent again when the copy it has would end within this much less than the
// idle limit, so a browser in use keeps its cookie and an idle one loses it with the session.
constexpr std::chrono::hours kResendAfter{1};
constexpr std::size_t kCookieBytes = 32;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string text(size * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.pop_back();
  return text;
}

}  // namespace

SessionStore::SessionStore(std::function<Clock::time_point()> now, std::size_t capacity)
    : now_(std::move(now)), capacity_(capacity) {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library would not start");
}

std::string SessionStore::IdOf(std::string_view cookie) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(cookie.data()), cookie.size(),
                     nullptr, 0);
  return Hex(digest, sizeof digest);
}

SessionStore::Opened SessionStore::Open() {
  unsigned char random[kCookieBytes];
  randombytes_buf(random, sizeof random);
  Opened opened;
  opened.cookie = Hex(random, sizeof random);
  // The raw bytes are as good as the cookie itself, so they do not stay behind on the stack.
  sodium_memzero(random, sizeof random);
  opened.id = IdOf(opened.cookie);
  const auto now = now_();
  std::lock_guard lock(mutex_);
  // The sweep comes before the capacity check, so a live session is pushed out only when live ones
  // alone fill the store.
  for (auto it = entries_.begin(); it != entries_.end();) it = Expired(it->second, now) ? entries_.erase(it) : ++it;
  while (entries_.size() >= capacity_) {
    entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                    [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
  }
  // cookieSent starts at now as well, which counts on the caller sending the cookie right after
  // Open.
  entries_[opened.id] = Entry{now, now, now};
  return opened;
}

std::optional<SessionStore::Found> SessionStore::Find(std::string_view cookie, bool touch) {
  // Open hands out 64 hex characters, so any other length is turned away before hashing and
  // locking.
  if (cookie.size() != kCookieBytes * 2) return std::nullopt;
  const std::string id = IdOf(cookie);
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  if (Expired(it->second, now)) {
    entries_.erase(it);
    return std::nullopt;
  }
  if (touch) it->second.used = now;
  // A cookie sent at 12:00 is left alone at 12:40 and due again at 13:05. It stays due at each
  // touching Find until CookieSent records the new time.
  return Found{id, touch && now - it->second.cookieSent >= kResendAfter};
}

bool SessionStore::Alive(const std::string& id) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  return it != entries_.end() && !Expired(it->second, now);
}

void SessionStore::Close(std::string_view cookie) {
  const std::string id = IdOf(cookie);
  std::lock_guard lock(mutex_);
  entries_.erase(id);
}

void SessionStore::CookieSent(const std::string& id) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  // A session that ended in the meantime is not created anew.
  if (const auto it = entries_.find(id); it != entries_.end()) it->second.cookieSent = now;
}

}  // namespace app::ui
