// Pages kept out of memory until a document is saved: each comes back as it went in, nothing of
// the spool is seen in its folder, a full disk refuses a page without losing the others, and a
// page let go gives its room back.
#include "host/documents/page_spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "host/documents/document.h"
#include "tests/fakes/small_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

// A page whose bytes follow from `seed`: noise where `noisy` (it does not pack), else stripes.
PageImage MakePage(int width, int height, int bits, unsigned seed, bool noisy = false) {
  PageImage page = BlankPage(ImageLayout{width, height, bits, 300});
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    page.rows[i] = noisy ? BYTE(random()) : BYTE((i / 7 + seed) % 251);
  }
  return page;
}

TEST(PageSpool, GivesEveryPageBackAsItWasKeptAndShowsNothingInItsFolder) {
  const fakes::TempDir dir;
  PageSpool spool(dir.Path());
  struct Case {
    const char* name;
    PageImage page;
  };
  const Case cases[] = {
      {"gray", MakePage(301, 40, 8, 1)},
      {"line art, a width that is no whole byte", MakePage(13, 9, 1, 2)},
      {"noise that does not pack", MakePage(64, 64, 8, 3, true)},
  };
  std::vector<std::shared_ptr<const SpooledPage>> kept;
  for (const Case& c : cases) kept.push_back(spool.Keep(c.page));
  // Read back in another order than they were kept, after all of them were written.
  for (std::size_t i = std::size(cases); i-- > 0;) {
    SCOPED_TRACE(cases[i].name);
    const std::shared_ptr<const PageImage> back = kept[i]->Load();
    EXPECT_EQ(back->layout.width, cases[i].page.layout.width);
    EXPECT_EQ(back->layout.height, cases[i].page.layout.height);
    EXPECT_EQ(back->layout.bitsPerPixel, cases[i].page.layout.bitsPerPixel);
    EXPECT_EQ(back->layout.dpi, cases[i].page.layout.dpi);
    EXPECT_TRUE(back->rows == cases[i].page.rows);
  }
  EXPECT_LT(kept[0]->StoredBytes(), cases[0].page.rows.size() / 4) << "a striped page is kept packed";
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(PageSpool, AFullDiskRefusesAPageKeepsTheOthersAndTakesItOnceRoomIsFreed) {
  const fakes::TempDir dir;
  const fakes::SmallFileSystem disk(dir.Path() / "disk", 64 * 1024);
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  PageSpool spool(dir.Path() / "disk");
  const PageImage first = MakePage(200, 200, 8, 4, true);  // 40 000 bytes that do not pack
  const PageImage second = MakePage(200, 200, 8, 5, true);
  std::shared_ptr<const SpooledPage> kept = spool.Keep(first);
  EXPECT_THROW(spool.Keep(second), std::runtime_error);
  EXPECT_TRUE(kept->Load()->rows == first.rows) << "the refused page spoilt one kept before";
  kept.reset();
  const std::shared_ptr<const SpooledPage> again = spool.Keep(second);
  EXPECT_TRUE(again->Load()->rows == second.rows);
}

TEST(PageSpool, AFolderThatCannotHoldItIsNamedInTheError) {
  const fakes::TempDir dir;
  try {
    PageSpool spool(dir.Path() / "missing");
    FAIL() << "a spool was made in a folder that does not exist";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
  }
}

TEST(PageSpool, ADocumentOfSpooledPagesHandsThemOutWhole) {
  const fakes::TempDir dir;
  PageSpool spool(dir.Path());
  const PageImage a = MakePage(50, 20, 8, 6);
  const PageImage b = MakePage(30, 10, 1, 7);
  Document document;
  document.Append(spool.Keep(a));
  document.Append(spool.Keep(b));
  document.Move(1, 0);
  EXPECT_TRUE(document.Page(0)->rows == b.rows);
  EXPECT_TRUE(document.Page(1)->rows == a.rows);
}

}  // namespace
}  // namespace host
