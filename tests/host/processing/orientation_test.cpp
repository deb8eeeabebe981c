// Turning pages upright: pages the print's ascenders and descenders cannot decide (print too small
// to be measured at half size, scripts whose letters do not rise above the line as Latin ones do) go
// on to the recogniser, and a page turned upright is straightened by the skew of its turned lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/processing/page_moves.h"
#include "host/processing/page_steps.h"
#include "tests/fakes/processing_pages.h"

namespace host::processing {
namespace {

using fakes::pages::Paragraphs;

std::optional<int> TurnByPrint(const Pixels& page) {
  PixPtr sketch = SketchOf(page);
  PixPtr ink = InkOf(sketch.get(), 128);
  return UprightTurnByPrint(ink.get());
}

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

// A full page of each: long enough that their lean the wrong way (more descenders than ascenders)
// would pass for a sure reading if the measure went by its confidence alone.
TEST(UprightOtherScripts, CyrillicAndGreekPagesAreLeftToTheRecogniserAndTurnedUpright) {
  const std::pair<const char*, const char*> scripts[] = {
      {"Cyrillic",
       "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства. Съешь же ещё "
       "этих мягких французских булок да выпей чаю. В чащах юга жил бы цитрус, но фальшивый экземпляр. "
       "Любя, съешь щипцы, вздохнёт мэр, кайф жгуч. Быстрая коричневая лиса перепрыгивает через собаку."},
      {"Greek",
       "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Τάχιστη αλώπηξ βαφής ψημένη γη, δρασκελίζει υπέρ νωθρού "
       "κυνός. Γαζέες και μυρτιές δεν θα βρω πια στο χρυσαφί ξέφωτο. Ο καλός ο καιρός φαίνεται από το "
       "πρωί και η νύχτα είναι μακριά από εδώ, στο βουνό με τα ψηλά δέντρα."},
  };
  for (const auto& [script, paragraph] : scripts) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += std::string(paragraph) + " ";
    const fakes::pages::Gray upright = fakes::pages::TextPage(text);
    for (const int lying : {0, 90, 180, 270}) {
      const Pixels pixels = fakes::pages::ToPixels(fakes::pages::TurnedOrthogonal(upright, lying));
      EXPECT_FALSE(TurnByPrint(pixels).has_value()) << script << " lying turned by " << lying << "°";
      const std::optional<int> turn = FindUprightTurn(pixels, fakes::pages::kDpi);
      ASSERT_TRUE(turn.has_value()) << script << " lying turned by " << lying << "°";
      EXPECT_EQ((lying + *turn) % 360, 0) << script << " lying turned by " << lying << "°, turned " << *turn;
    }
  }
}

// Line art, the scanner's first mode, is read by the print as gray is.
TEST(UprightLineArt, ALineArtPageIsTurnedUprightByItsPrintFromEveryTurn) {
  const fakes::pages::Gray upright = fakes::pages::TextPage(Paragraphs()[4] + " " + Paragraphs()[5]);
  for (const int lying : {0, 90, 180, 270}) {
    const Pixels pixels = fakes::pages::ToLineArt(fakes::pages::TurnedOrthogonal(upright, lying));
    const std::optional<int> turn = TurnByPrint(pixels);
    ASSERT_TRUE(turn.has_value()) << "lying turned by " << lying << "°";
    EXPECT_EQ((lying + *turn) % 360, 0) << "lying turned by " << lying << "°, turned " << *turn;
  }
}

// The skew is sought while the page is read for its turn; a page turned by a quarter must be
// measured again once turned, one turned by half keeps its angle.
TEST(UprightAndStraight, ACrookedPageLyingAnyWayComesOutUprightAndStraight) {
  constexpr double kSkew = 4.0;
  const fakes::pages::Gray crooked =
      fakes::pages::Turned(fakes::pages::TextPage(Paragraphs()[2] + " " + Paragraphs()[3]), kSkew);
  Steps steps;
  steps.autoRotate = steps.deskew = true;
  for (const int lying : {0, 90, 180, 270}) {
    const Pixels pixels = fakes::pages::ToPixels(fakes::pages::TurnedOrthogonal(crooked, lying));
    const Outcome outcome = RunSteps(pixels, steps);
    EXPECT_EQ((lying + outcome.turnedDegrees) % 360, 0) << "lying turned by " << lying << "°";
    EXPECT_NEAR(outcome.skewDegrees, kSkew, 0.1) << "lying turned by " << lying << "°";
  }
}

}  // namespace
}  // namespace host::processing
