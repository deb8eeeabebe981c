// The slow-down of failed sign-ins and the sessions of signed-in browsers, on a clock the test turns.
#include <gtest/gtest.h>

#include "app/ui/sign_in/device_cookie.h"
#include "app/ui/sign_in/session_store.h"
#include "app/ui/sign_in/sign_in_throttle.h"

namespace app::ui {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when a test adds to `now`, so a week passes at once and waits compare
// exactly. The function from Source() holds `this` and reads `now` at each call, so the FakeClock
// must stay where it is and outlive whatever was given the function. Declaring it before the
// throttle, rate or store, as the tests do, ensures that.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  std::function<std::chrono::steady_clock::time_point()> Source() {
    return [this] { return now; };
  }
};

TEST(SignInThrottle, DoublesTheWaitWithEachFailureUpToAQuarterOfAnHour) {
  // From the first failure on the wait is 2^(n-1) seconds: 8 failures give 128 s, 10 give 512 s.
  // The eleventh would give 1024 s and is held at 900 s; 40 shows that a large count stays at that
  // cap instead of overflowing the doubling.
  const std::pair<int, std::chrono::seconds> cases[] = {{0, 0s},   {1, 1s},    {2, 2s},    {3, 4s},
                                                        {8, 128s}, {10, 512s}, {11, 900s}, {40, 900s}};
  for (const auto& [failures, delay] : cases) EXPECT_EQ(SignInThrottle::DelayAfter(failures), delay) << failures;
}

TEST(SignInThrottle, HearsAnAddressAgainOnlyAfterItsWaitAndForgetsItOnSuccess) {
  FakeClock clock;
  SignInThrottle throttle(clock.Source());
  const IpAddress guesser = *IpAddress::Parse("192.168.1.50");
  const IpAddress neighbour = *IpAddress::Parse("192.168.1.51");
  // Each round begins exactly when the wait of the round before has run out; the waits are 1, 2, 4
  // and 8 s. The calls to Begin that are told to wait get no End and must not count as failures,
  // or the next round's wait would be longer than DelayAfter(failure).
  for (int failure = 1; failure <= 4; ++failure) {
    ASSERT_EQ(throttle.Begin(guesser), 0s) << "try " << failure;
    throttle.End(guesser, false);
    const auto wait = SignInThrottle::DelayAfter(failure);
    EXPECT_EQ(throttle.Begin(guesser), wait) << "at once after failure " << failure;
    EXPECT_EQ(throttle.Remaining(guesser), wait);
    // With 1 ms left the answer is a whole second: the rest is rounded up, because 0 means the try
    // may go ahead.
    clock.now += wait - 1ms;
    EXPECT_EQ(throttle.Begin(guesser), 1s) << "a moment too early after failure " << failure;
    clock.now += 1ms;
  }
  EXPECT_EQ(throttle.Begin(neighbour), 0s) << "another address pays for the guesser";
  throttle.End(neighbour, true);
  // The loop left the clock at the end of the fourth wait, so this try is heard. Had the success
  // not cleared the count, the failure after it would be the fifth and cost 16 s instead of 1 s.
  ASSERT_EQ(throttle.Begin(guesser), 0s);
  throttle.End(guesser, true);
  ASSERT_EQ(throttle.Begin(guesser), 0s);
  throttle.End(guesser, false);
  EXPECT_EQ(throttle.Remaining(guesser), 1s) << "a success starts the count again";
}

// Every other IPv4 address, however close, is heard at once while the guesser waits.
TEST(SignInThrottle, EachIpv4AddressWaitsForItselfAlone) {
  FakeClock clock;
  SignInThrottle throttle(clock.Source());
  const IpAddress guesser = *IpAddress::Parse("192.168.1.50");
  ASSERT_EQ(throttle.Begin(guesser), 0s);
  throttle.End(guesser, false);
  ASSERT_EQ(throttle.Begin(guesser), 1s);
  for (const char* other : {"192.168.1.51", "192.168.2.50", "10.168.1.50", "0.0.0.0", "255.255.255.255"}) {
    EXPECT_EQ(throttle.Begin(*IpAddress::Parse(other)), 0s) << other << " waits for the guesser";
    throttle.End(*IpAddress::Parse(other), true);
  }
  // The clock has not moved, so the full second is still due: successes from other addresses take
  // nothing off it.
  EXPECT_EQ(throttle.Remaining(guesser), 1s);
}

TEST(SignInThrottle, CountsOneTryAtATimeAndAnIpv6NetworkAsOne) {
  FakeClock clock;
  SignInThrottle throttle(clock.Source());
  // The first two addresses share their upper 64 bits, 2001:db8:1:2, and differ only below them;
  // the third differs in the fourth group and so belongs to another network.
  const IpAddress one = *IpAddress::Parse("2001:db8:1:2::10");
  const IpAddress sameNetwork = *IpAddress::Parse("2001:db8:1:2:ffff::99");
  const IpAddress otherNetwork = *IpAddress::Parse("2001:db8:1:3::10");
  ASSERT_EQ(throttle.Begin(one), 0s);
  // The first try has begun but not ended, so no failure is on record yet; the network has to wait
  // all the same. Otherwise many tries sent at once would all be heard before the first one
  // failed.
  EXPECT_GT(throttle.Begin(sameNetwork), 0s) << "two tries of one network at once";
  throttle.End(one, false);
  EXPECT_EQ(throttle.Begin(sameNetwork), 1s);
  EXPECT_EQ(throttle.Begin(otherNetwork), 0s);
}

TEST(GuessRate, HearsOnlySoManyFailuresAcrossAllAddressesWithinTheWindow) {
  FakeClock clock;
  GuessRate rate(3, 60s, clock.Source());
  // The failures fall at 0, 10 and 20 s, and the loop leaves the clock at 30 s. The first one
  // leaves the 60 s window at 60 s, hence a wait of 30 s; after that only two count against the
  // limit of three.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(rate.Wait(), 0s) << i;
    rate.Failed();
    clock.now += 10s;
  }
  EXPECT_EQ(rate.Wait(), 30s) << "the first failure leaves the window after a minute";
  clock.now += 30s;
  EXPECT_EQ(rate.Wait(), 0s);
}

TEST(DeviceCookies, KnowsOnlyTheCookiesItIssuedUnderTheSameSecret) {
  const DeviceCookies devices("hash of the passphrase");
  const std::string cookie = devices.Issue();
  const auto id = devices.Verify(cookie);
  ASSERT_TRUE(id);
  EXPECT_EQ(cookie.rfind(*id + ".", 0), 0u);
  EXPECT_NE(devices.Issue(), cookie);
  std::string forged = cookie;
  // The new character depends on the old one, so the altered cookie differs from the real one
  // whatever was issued.
  forged.back() = forged.back() == '0' ? '1' : '0';
  std::string otherId = cookie;
  otherId[0] = otherId[0] == '0' ? '1' : '0';
  // In turn: a changed end, a changed id, nothing at all, the first 32 characters alone, and the
  // whole cookie with one character too many.
  for (const std::string& bad : {forged, otherId, std::string(), cookie.substr(0, 32), cookie + "0"}) {
    EXPECT_FALSE(devices.Verify(bad)) << bad;
  }
  EXPECT_FALSE(DeviceCookies("hash of a new passphrase").Verify(cookie)) << "a new passphrase kept old devices";
}

TEST(SessionStore, EndsASessionAWeekAfterItsSignInHoweverMuchItIsUsed) {
  FakeClock clock;
  SessionStore sessions(clock.Source());
  const auto opened = sessions.Open();
  // Thirteen steps of 12 h bring the session to 156 h, each well within the idle day. The 13 h
  // after the loop make 169 h, one past the week of 168 h, so only the age of the session can end
  // it.
  for (int hours = 0; hours < 7 * 24 - 12; hours += 12) {
    clock.now += 12h;
    ASSERT_TRUE(sessions.Find(opened.cookie)) << hours;
  }
  clock.now += 13h;
  EXPECT_FALSE(sessions.Find(opened.cookie));
}

TEST(SessionStore, EndsASessionAfterADayIdleOrWhenClosed) {
  FakeClock clock;
  SessionStore sessions(clock.Source());
  const auto opened = sessions.Open();
  EXPECT_EQ(opened.cookie.size(), 64u);
  EXPECT_NE(opened.id, opened.cookie) << "the server keeps the cookie itself";
  ASSERT_TRUE(sessions.Find(opened.cookie));
  EXPECT_EQ(sessions.Find(opened.cookie)->id, opened.id);
  // The first has the right length but other content, the second the wrong length.
  EXPECT_FALSE(sessions.Find(opened.cookie.substr(1) + "0"));
  EXPECT_FALSE(sessions.Find("short"));

  // Find counts as use and starts the idle day again, Alive does not. The last use is therefore at
  // 23 h; at 46 h the session still lives, and at 48 h it has been idle for 25 h and is gone.
  clock.now += 23h;
  ASSERT_TRUE(sessions.Find(opened.cookie)) << "used within the day";
  clock.now += 23h;
  EXPECT_TRUE(sessions.Alive(opened.id));
  clock.now += 2h;
  EXPECT_FALSE(sessions.Alive(opened.id)) << "a look by the stream is no use";
  EXPECT_FALSE(sessions.Find(opened.cookie));

  const auto other = sessions.Open();
  sessions.Close(other.cookie);
  EXPECT_FALSE(sessions.Find(other.cookie));
}

TEST(SessionStore, AsksForTheCookieAgainOnceAnHourOfUseAndDropsTheLeastUsedWhenFull) {
  FakeClock clock;
  // The second argument is the number of sessions kept at once.
  SessionStore sessions(clock.Source(), 2);
  const auto first = sessions.Open();
  EXPECT_FALSE(sessions.Find(first.cookie)->refreshCookie);
  clock.now += 61min;
  ASSERT_TRUE(sessions.Find(first.cookie)->refreshCookie);
  sessions.CookieSent(first.id);
  EXPECT_FALSE(sessions.Find(first.cookie)->refreshCookie);

  const auto second = sessions.Open();
  // The first session is used a minute after the second was opened, so the second has the older
  // last use and gives way when the third is opened.
  clock.now += 1min;
  ASSERT_TRUE(sessions.Find(first.cookie));
  const auto third = sessions.Open();
  EXPECT_TRUE(sessions.Find(first.cookie));
  EXPECT_FALSE(sessions.Find(second.cookie)) << "the least used went";
  EXPECT_TRUE(sessions.Find(third.cookie));
}

}  // namespace
}  // namespace app::ui
