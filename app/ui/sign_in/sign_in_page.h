// The plain page where a browser beyond loopback signs in: a passphrase field and a button, no
// script, so that it works in any browser the house has.
#pragma once

#include <string>
#include <string_view>

namespace app::ui {

// `notice` is plain text (escaped here): why the last try failed, or empty.
std::string SignInPage(std::string_view notice);
// The Content-Security-Policy that the page is served with.
const char* SignInPagePolicy();

// The cookie that carries a signed-in session; the __Host- prefix makes browsers insist on Secure,
// on Path=/ and on no Domain, so no other name can set or read it.
inline constexpr const char* kSessionCookie = "__Host-dozscan";

}  // namespace app::ui
