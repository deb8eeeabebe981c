/*
 * Makes and checks cookie values that consist of an id, a dot and a tag keyed over the id's hex
 * text. The constructor derives the key that Issue and Verify share. No list of issued cookies is
 * kept, so a cookie also passes in another instance built from the same secret.
 */
#include "app/ui/sign_in/device_cookie.h"

#include <sodium.h>

#include <stdexcept>

namespace app::ui {
namespace {

constexpr std::size_t kIdBytes = 16;
// key_ is declared with 32 bytes in the header, and crypto_auth reads this many from it.
static_assert(crypto_auth_KEYBYTES == 32);

std::string Hex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a closing zero: 16 bytes need 33 characters here, and 32 remain
  // after pop_back.
  std::string text(size * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.pop_back();
  return text;
}

std::string Tag(const unsigned char* key, std::string_view id) {
  unsigned char tag[crypto_auth_BYTES];
  crypto_auth(tag, reinterpret_cast<const unsigned char*>(id.data()), id.size(), key);
  return Hex(tag, sizeof tag);
}

}  // namespace

DeviceCookies::DeviceCookies(std::string_view secret) {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library would not start");
  static constexpr std::string_view kContext = "dozscan device cookie";
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof key_);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext.data()), kContext.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_generichash_final(&state, key_, sizeof key_);
}

std::string DeviceCookies::Issue() const {
  unsigned char random[kIdBytes];
  randombytes_buf(random, sizeof random);
  const std::string id = Hex(random, sizeof random);
  return id + "." + Tag(key_, id);
}

std::optional<std::string> DeviceCookies::Verify(std::string_view cookie) const {
  const auto dot = cookie.find('.');
  // That is 32 + 1 + 64 = 97 characters. The comparison below reads a full tag from the cookie, so
  // the length must be settled first.
  if (dot != kIdBytes * 2 || cookie.size() != dot + 1 + crypto_auth_BYTES * 2) return std::nullopt;
  const std::string_view id = cookie.substr(0, dot);
  const std::string expected = Tag(key_, id);
  // Compared in constant time, so the time taken tells nothing of how much of a forged tag was right.
  if (sodium_memcmp(expected.data(), cookie.data() + dot + 1, expected.size()) != 0) return std::nullopt;
  return std::string(id);
}

}  // namespace app::ui
