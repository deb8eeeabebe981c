// A browser that signed in here once carries a signed cookie that names it as a device of this
// server. Its sign-ins are slowed down on their own, not with its address: a neighbour behind the
// same address (a NAT, a shared machine) who guesses wrongly cannot keep the user out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app::ui {

inline constexpr const char* kDeviceCookie = "__Host-dozscan-device";

class DeviceCookies {
 public:
  // The key is derived from `secret` (the passphrase's stored hash), so a new passphrase makes the
  // cookies given out before worthless.
  explicit DeviceCookies(std::string_view secret);
  // A new cookie value: a random id and its tag.
  std::string Issue() const;
  // The id of a cookie value this server issued, else nothing.
  std::optional<std::string> Verify(std::string_view cookie) const;

 private:
  unsigned char key_[32];
};

}  // namespace app::ui
