// Who may talk to the page server: only a client on this machine that presents the token printed at
// start-up, addressing the server by the exact address it printed. The Host and Origin checks keep
// other web sites out even when a browser would carry the request (DNS rebinding, cross-site posts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app::ui {

// 128 bits from the system's random source, as 32 lower-case hexadecimal digits.
std::string MakeAccessToken();

struct RequestCredentials {
  std::optional<std::string_view> host;    // the Host header
  std::optional<std::string_view> origin;  // the Origin header, sent by browsers on posts and scripts
  std::optional<std::string_view> queryToken;
  std::optional<std::string_view> headerToken;
};

class AccessGuard {
 public:
  AccessGuard(std::string token, int port);

  // Empty when the request may pass, otherwise the reason it is refused.
  std::optional<std::string> Refusal(const RequestCredentials& request) const;

  const std::string& token() const { return token_; }
  const std::string& authority() const { return authority_; }  // "127.0.0.1:PORT"
  std::string PageAddress() const;                             // the URL to open, token included

 private:
  std::string token_;
  std::string authority_;
};

// Compares without an early exit, so the time taken says nothing about how much of a guess was right.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace app::ui
