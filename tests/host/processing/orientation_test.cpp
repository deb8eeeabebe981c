// Turning upright pages whose print is too small to be read at half size, where the detector must
// go on to the full page.
#include <gtest/gtest.h>

#include "host/processing/page_steps.h"
#include "tests/fakes/processing_pages.h"

namespace host::processing {
namespace {

using fakes::pages::Paragraphs;

TEST(UprightSmallPrint, SixPointTextIsTurnedUprightFromEveryTurn) {
  const fakes::pages::Gray upright =
      fakes::pages::TextPage(Paragraphs()[7] + " " + Paragraphs()[8] + " " + Paragraphs()[9], 6);
  for (const int lying : {0, 90, 180, 270}) {
    fakes::pages::Gray page = fakes::pages::TurnedOrthogonal(upright, lying);
    fakes::pages::Soil(page, 6, 100, 1, unsigned(lying + 3));
    const Pixels pixels = fakes::pages::ToPixels(page);
    const std::optional<int> turn = FindUprightTurn(pixels, fakes::pages::kDpi);
    ASSERT_TRUE(turn.has_value()) << "lying turned by " << lying << "°";
    EXPECT_EQ((lying + *turn) % 360, 0) << "lying turned by " << lying << "°, turned " << *turn;
  }
}

}  // namespace
}  // namespace host::processing
