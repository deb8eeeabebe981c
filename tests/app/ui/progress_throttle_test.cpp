// The page hears of a scan's progress at most every 50 ms and every per cent, first and last
// always.
#include "app/ui/session/progress_throttle.h"

#include <gtest/gtest.h>

#include <vector>

namespace app::ui {
namespace {

using namespace std::chrono_literals;

TEST(ProgressThrottle, PublishesAtMostEveryPauseAndStepAndAlwaysTheEnd) {
  const ProgressThrottle::Clock::time_point t0{};
  // A band every 2 ms, each 1/700 of the page: the old page's 700 publications.
  ProgressThrottle throttle;
  std::vector<double> published;
  for (int band = 1; band <= 700; ++band) {
    const double fraction = band / 700.0;
    if (throttle.Due(fraction, t0 + 2ms * band)) published.push_back(fraction);
  }
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.front(), 1 / 700.0) << "the first band shows at once";
  EXPECT_EQ(published.back(), 1.0) << "the end always shows";
  EXPECT_LE(published.size(), 1400 / 50 + 2u) << "at most one every 50 ms";

  const struct {
    const char* name;
    double fraction;
    std::chrono::milliseconds after;
    bool due;
  } cases[] = {
      {"a step but too soon", 0.5, 10ms, false},
      {"long after but no step", 0.505, 500ms, false},
      {"a step, long after", 0.52, 60ms, true},
      {"the end, at once", 1.0, 1ms, true},
  };
  for (const auto& c : cases) {
    ProgressThrottle one;
    ASSERT_TRUE(one.Due(0.5 - (c.fraction == 0.5 ? 0.02 : 0.0), t0));
    EXPECT_EQ(one.Due(c.fraction, t0 + c.after), c.due) << c.name;
  }
  ProgressThrottle restarted;
  ASSERT_TRUE(restarted.Due(1.0, t0));
  restarted.Restart();
  EXPECT_TRUE(restarted.Due(0.001, t0 + 1ms)) << "a new scan shows its first band at once";
}

}  // namespace
}  // namespace app::ui
