// The names and addresses a browser beyond loopback may put in Host and Origin.
#include "app/ui/reach/served_names.h"

#include <gtest/gtest.h>

namespace app::ui {
namespace {

TEST(ServedNames, KnowsTheListenedAddressesTheMachinesNamesAndTheAddedOnesOnly) {
  const ServedNames names({*IpAddress::Parse("192.0.2.7"), *IpAddress::Parse("fd00::7")}, 8443, {"Scanner.Home"});
  // The machine's names differ from one host to the next, so the test asks for them and falls back
  // to localhost when there are none.
  const std::string machine = MachineNames().empty() ? "localhost" : MachineNames().front();
  struct Case {
    std::string host;
    bool known;
  };
  // The whole text must match, port included. An IPv6 address needs its brackets, because in
  // fd00::7:8443 the port can't be told from a last group. A known name at the start of a longer
  // one does not count.
  const Case cases[] = {
      {"192.0.2.7:8443", true},
      {"[fd00::7]:8443", true},
      {"scanner.home:8443", true},
      {"SCANNER.home:8443", true},
      {machine + ":8443", true},
      {"192.0.2.7", false},
      {"192.0.2.7:8080", false},
      {"192.0.2.8:8443", false},
      {"fd00::7:8443", false},
      {"evil.example:8443", false},
      {"scanner.home.evil.example:8443", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names.KnowsHost(c.host), c.known) << c.host;
  EXPECT_TRUE(names.KnowsOrigin("https://192.0.2.7:8443"));
  EXPECT_FALSE(names.KnowsOrigin("http://192.0.2.7:8443"));
  // Browsers send the word null as the Origin of a page without a usable one, such as a sandboxed
  // frame.
  EXPECT_FALSE(names.KnowsOrigin("null"));
  // The added name comes before the listened addresses and is written in lower case, though it was
  // given as Scanner.Home.
  EXPECT_EQ(names.PageAddresses().front(), "https://scanner.home:8443/");
}

TEST(ServedNames, OnPort443TheBrowsersAddressWithoutAPortIsKnownToo) {
  const ServedNames names({*IpAddress::Parse("0.0.0.0")}, 443, {});
  EXPECT_TRUE(names.KnowsHost("127.0.0.1")) << "every address of the machine, loopback included";
  EXPECT_TRUE(names.KnowsHost("127.0.0.1:443"));
  EXPECT_TRUE(names.KnowsHost("localhost"));
  EXPECT_FALSE(names.KnowsHost("127.0.0.1:8443"));
  for (const std::string& address : names.PageAddresses()) {
    EXPECT_EQ(address.find(":443"), std::string::npos) << address;
    EXPECT_EQ(address.find("127.0.0.1"), std::string::npos) << "the machine's own address printed for the others";
  }
}

}  // namespace
}  // namespace app::ui
