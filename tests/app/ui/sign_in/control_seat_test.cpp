// One browser at the controls, on a clock the test turns and windows the test opens and closes.
#include "app/ui/sign_in/control_seat.h"

#include <gtest/gtest.h>

namespace app::ui {
namespace {

using namespace std::chrono_literals;

class ControlSeatTest : public ::testing::Test {
 protected:
  ControlSeatTest() : seat_([this] { return scene_; }, 60s, [this] { return now_; }) {}

  std::optional<std::string> Open(const std::string& who) {
    return seat_.Open(who, [this]() -> std::optional<std::string> {
      scene_.dialogOpen = true;
      return std::nullopt;
    });
  }

  ControlSeat::Scene scene_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(5)};
  ControlSeat seat_;
};

TEST_F(ControlSeatTest, TheOpenerHoldsTheDialogAndTheOthersWatch) {
  ASSERT_FALSE(Open("alice"));
  EXPECT_EQ(seat_.ViewFor("alice"), (ControlSeat::View{"you", false}));
  EXPECT_EQ(seat_.ViewFor("bob"), (ControlSeat::View{"other", false}));
  EXPECT_FALSE(seat_.Act("alice"));
  EXPECT_EQ(seat_.Act("bob"), std::string(kInUseElsewhere));
  EXPECT_EQ(Open("bob"), std::string(kInUseElsewhere));
  EXPECT_TRUE(seat_.TakeOver("bob")) << "alice was busy a moment ago";

  scene_.dialogOpen = false;
  EXPECT_EQ(seat_.ViewFor("bob"), ControlSeat::View{}) << "a closed dialog frees the seat";
  EXPECT_FALSE(seat_.Act("bob"));
  ASSERT_FALSE(Open("bob"));
  EXPECT_EQ(seat_.ViewFor("alice").holder, "other");
}

TEST_F(ControlSeatTest, AnIdleHolderCanBeReplacedButNotDuringAScan) {
  ASSERT_FALSE(Open("alice"));
  now_ += 59s;
  EXPECT_FALSE(seat_.ViewFor("bob").canTakeOver);
  EXPECT_TRUE(seat_.TakeOver("bob"));
  now_ += 1s;
  EXPECT_TRUE(seat_.ViewFor("bob").canTakeOver);

  // A scan counts as use while it runs, and for the holder's minute after.
  scene_.busy = true;
  EXPECT_FALSE(seat_.ViewFor("bob").canTakeOver);
  EXPECT_TRUE(seat_.TakeOver("bob"));
  now_ += 10min;
  EXPECT_TRUE(seat_.TakeOver("bob"));
  scene_.busy = false;
  now_ += 30s;
  EXPECT_TRUE(seat_.TakeOver("bob"));
  now_ += 30s;
  ASSERT_FALSE(seat_.TakeOver("bob"));

  EXPECT_EQ(seat_.ViewFor("bob"), (ControlSeat::View{"you", false}));
  EXPECT_EQ(seat_.Act("alice"), std::string(kInUseElsewhere));
  EXPECT_FALSE(seat_.Act("bob"));
}

// A refusal says what stands in the way, the scan first: waiting for the holder to go idle would not
// help while a scan runs.
TEST_F(ControlSeatTest, ATakeOverIsRefusedWithTheReasonThatHolds) {
  const std::string noDialog = "No dialog is open, so there is nothing to take over.";
  const std::string scanning = "A scan is running; the scanner can be taken over once it has ended.";
  const std::string inUse =
      "The scanner is in use from another browser; it can be taken over once nothing was done there for a while.";
  // The page words only the refusal that names another browser by its code; the others in their text.
  const auto refusal = [&] {
    auto r = seat_.TakeOver("bob");
    return r ? r->text + " [" + std::string(CodeName(r->code)) + "]" : std::string("taken");
  };
  EXPECT_EQ(refusal(), noDialog + " []");
  ASSERT_FALSE(Open("alice"));
  EXPECT_EQ(refusal(), inUse + " [seat-taken]") << "alice opened it a moment ago";
  scene_.busy = true;
  EXPECT_EQ(refusal(), scanning + " []") << "a scan runs and alice was busy a moment ago";
  now_ += 10min;
  EXPECT_EQ(refusal(), scanning + " []") << "a scan runs, however long alice did nothing";
}

TEST_F(ControlSeatTest, NothingToTakeOverWithoutADialogAndAFailedOpenHoldsNothing) {
  EXPECT_TRUE(seat_.TakeOver("bob"));
  const auto refused = seat_.Open("alice", [] { return std::optional<std::string>("the scanner is busy"); });
  EXPECT_EQ(refused, std::string("the scanner is busy"));
  EXPECT_FALSE(Open("bob")) << "alice's failed open kept the seat";
}

}  // namespace
}  // namespace app::ui
