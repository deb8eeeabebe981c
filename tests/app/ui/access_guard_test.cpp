/*
 * Checks what a request must show to get past the guard of the local web page: the exact Host, a
 * matching Origin if it sends one, and the access token. One test looks at the form of generated
 * tokens and at repeats within fifty calls. The table then puts its requests to a single guard,
 * and the last test ties the printed address to the guard's own port and token.
 */
#include "app/ui/connections/access_guard.h"

#include <gtest/gtest.h>

#include <set>

namespace app::ui {
namespace {

TEST(WebAccessToken, IsThirtyTwoHexDigitsAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = MakeAccessToken();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_TRUE(seen.insert(token).second) << "repeated " << token;
  }
}

TEST(WebAccessGuard, PassesOnlyTheExactAddressOriginAndToken) {
  const AccessGuard guard("00112233445566778899aabbccddeeff", 8123);
  const std::string& token = guard.token();
  struct Case {
    const char* name;
    RequestCredentials request;
    bool passes;
  };
  // The fields are Host, Origin, query token and header token. An absent Origin passes, but one
  // that is sent must match in scheme, host and port. Host is compared as text, so localhost fails
  // even with the right port. The header token wins when both are given, so a wrong one is not
  // rescued by the query.
  const Case cases[] = {
      {"token in the query", {"127.0.0.1:8123", {}, token, {}}, true},
      {"token in the header", {"127.0.0.1:8123", {}, {}, token}, true},
      {"same origin", {"127.0.0.1:8123", "http://127.0.0.1:8123", token, {}}, true},
      {"no token", {"127.0.0.1:8123", {}, {}, {}}, false},
      {"wrong token", {"127.0.0.1:8123", {}, "00112233445566778899aabbccddeefe", {}}, false},
      {"token prefix", {"127.0.0.1:8123", {}, token.substr(0, 31), {}}, false},
      {"empty token", {"127.0.0.1:8123", {}, "", {}}, false},
      {"wrong header beats right query", {"127.0.0.1:8123", {}, token, "x"}, false},
      {"no Host", {{}, {}, token, {}}, false},
      {"rebound name", {"attacker.example:8123", {}, token, {}}, false},
      {"localhost by name", {"localhost:8123", {}, token, {}}, false},
      {"other port", {"127.0.0.1:8124", {}, token, {}}, false},
      {"Host without port", {"127.0.0.1", {}, token, {}}, false},
      {"foreign origin", {"127.0.0.1:8123", "http://attacker.example", token, {}}, false},
      {"null origin", {"127.0.0.1:8123", "null", token, {}}, false},
      {"https origin", {"127.0.0.1:8123", "https://127.0.0.1:8123", token, {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty optional means the request passes; otherwise it holds the reason.
    const auto refusal = guard.Refusal(c.request);
    EXPECT_EQ(!refusal.has_value(), c.passes) << (refusal ? *refusal : "passed");
  }
}

TEST(WebAccessGuard, PrintsTheAddressItChecks) {
  const AccessGuard guard("abc", 8123);
  EXPECT_EQ(guard.PageAddress(), "http://127.0.0.1:8123/?token=abc");
}

}  // namespace
}  // namespace app::ui
