#include "host/processing/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace host::processing {
namespace {

// Hand-outs one after the other and from two callers at once: a worker that comes late to one
// hand-out must not run a band of the next twice or leave one out.
TEST(BandPool, EveryBandRunsOnceWhateverTheCallersDo) {
  constexpr int kRounds = 400;
  const auto hammer = [](int count, std::atomic<int>& wrong) {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      RunBands(count, [&](int b) { runs[std::size_t(b)].fetch_add(1); });
      for (const auto& r : runs) {
        if (r.load() != 1) wrong.fetch_add(1);
      }
    }
  };
  for (const int count : {1, 2, 6, 9}) {
    std::atomic<int> wrong{0};
    std::jthread other([&] { hammer(count, wrong); });
    hammer(count, wrong);
    other.join();
    EXPECT_EQ(wrong.load(), 0) << count << " bands";
  }
}

}  // namespace
}  // namespace host::processing
