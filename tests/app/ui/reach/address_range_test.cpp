// Which peers --allow lets in, for both families and IPv4 peers seen through IPv6 sockets.
#include "app/ui/reach/address_range.h"

#include <gtest/gtest.h>

namespace app::ui {
namespace {

TEST(AddressRange, ParsesRangesAndRefusesMalformedOrAmbiguousOnes) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
  };
  const Case cases[] = {
      {"192.168.1.0/24", "192.168.1.0/24"},
      {"10.0.0.5", "10.0.0.5/32"},
      {"0.0.0.0/0", "0.0.0.0/0"},
      {"fd00::/8", "fd00::/8"},
      {"[::1]", "::1/128"},
      {"192.168.1.7/24", nullptr},  // bits beyond the prefix: 192.168.1.0/24 meant, or a mistyped prefix
      {"192.168.1.0/33", nullptr},
      {"fd00::/129", nullptr},
      {"192.168.1.0/", nullptr},
      {"192.168.1.0/-1", nullptr},
      {"192.168.1.0/2x", nullptr},
      {"192.168.1", nullptr},
      {"example.org", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto range = AddressRange::Parse(c.text);
    if (c.shown == nullptr) {
      // The message is built only when the expectation fails, that is when a range was returned,
      // so an empty result is not dereferenced here.
      EXPECT_FALSE(range) << c.text << " was taken as " << range->ToString();
    } else {
      ASSERT_TRUE(range) << c.text;
      EXPECT_EQ(range->ToString(), c.shown) << c.text;
    }
  }
}

TEST(AddressRange, AllowsExactlyThePeersInsideAnyRange) {
  AllowList list;
  list.Add(*AddressRange::Parse("192.168.1.0/24"));
  list.Add(*AddressRange::Parse("fd00:1::/32"));
  struct Case {
    const char* peer;
    bool allowed;
  };
  const Case cases[] = {
      {"192.168.1.1", true},    {"192.168.1.255", true},      {"192.168.2.1", false},
      {"192.168.0.255", false}, {"::ffff:192.168.1.9", true}, {"::ffff:192.168.2.9", false},
      {"fd00:1:ffff::1", true}, {"fd00:2::1", false},         {"::1", false},
      {"127.0.0.1", false},
  };
  for (const Case& c : cases) {
    const auto peer = IpAddress::Parse(c.peer);
    ASSERT_TRUE(peer) << c.peer;
    EXPECT_EQ(list.Allows(*peer), c.allowed) << c.peer;
  }
  EXPECT_TRUE(AllowList().Allows(*IpAddress::Parse("203.0.113.1"))) << "an empty list allows everyone";
}

TEST(AddressRange, TellsHostNamesFromAnythingElse) {
  for (const char* name : {"scanner", "scanner.local", "desk-pc.home.arpa", "PC1"})
    EXPECT_TRUE(IsHostName(name)) << name;
  // The last entry holds bytes beyond ASCII, which are refused just like spaces, slashes, ports
  // and a leading dot or hyphen.
  for (const char* name : {"", ".local", "-x", "a b", "evil.org/", "x:80", "\xc3\xa9t\xc3\xa9"}) {
    EXPECT_FALSE(IsHostName(name)) << name;
  }
}

}  // namespace
}  // namespace app::ui
