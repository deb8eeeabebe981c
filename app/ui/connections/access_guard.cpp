/*
 * Makes the access token and decides whether a request may pass. Refusal compares the Host, then
 * the Origin if one was sent, then the token, and returns the reason for the first mismatch.
 */
#include "app/ui/connections/access_guard.h"

#include <array>
#include <cstdint>
#include <random>

namespace app::ui {

std::string MakeAccessToken() {
  // std::random_device reads the kernel's random source on this platform.
  std::random_device source;
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = source();
    for (int nibble = 0; nibble < 8; ++nibble) {
      // Takes the lowest four bits first; four words of eight digits make 32.
      token.push_back(digits[bits & 0xF]);
      bits >>= 4;
    }
  }
  return token;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

AccessGuard::AccessGuard(std::string token, int port)
    : token_(std::move(token)), authority_("127.0.0.1:" + std::to_string(port)) {}

std::string AccessGuard::PageAddress() const { return "http://" + authority_ + "/?token=" + token_; }

std::optional<std::string> AccessGuard::Refusal(const RequestCredentials& request) const {
  // The match is exact, port included, so "localhost" with the right port is refused too.
  if (!request.host || *request.host != authority_) {
    return "the Host header must be " + authority_;
  }
  if (request.origin && *request.origin != "http://" + authority_) {
    return "requests from another origin are not served";
  }
  // A header token takes precedence: if it is wrong, the query token is not tried.
  const auto presented = request.headerToken ? request.headerToken : request.queryToken;
  if (!presented || !SameSecret(*presented, token_)) {
    return "a valid token is required";
  }
  return std::nullopt;
}

}  // namespace app::ui
