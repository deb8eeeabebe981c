/*
 * Feeds synthetic pages through a ProcessingSink into a recording sink and checks what arrives at
 * the far end. A page goes in as Begin, bands of rows, then Finish; the processed page, or nothing
 * for a page left out, is then found in the RecordingSink, whose counters show which calls got
 * through. The verdict on the page comes back separately, through the callback given to the
 * constructor.
 */
#include "host/processing/processing_sink.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/fakes/processing_pages.h"

namespace host::processing {
namespace {

// What the writer behind the processing gets.
class RecordingSink final : public LineSink {
 public:
  void Begin(const ImageLayout& layout) override {
    layout_ = layout;
    rows_.clear();
    ++begun;
  }
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override {
    for (int i = 0; i < count; ++i) {
      const BYTE* row = rows + std::size_t(i) * stride;
      // Rows are stored packed: padding from a stride wider than the row is dropped, so a pixel's
      // place follows from the layout alone.
      rows_.insert(rows_.end(), row, row + PackedRowBytes(layout_));
    }
  }
  void Finish() override { ++finished; }
  void Abandon() noexcept override { ++abandoned; }

  ImageLayout layout_;
  std::vector<BYTE> rows_;
  int begun = 0, finished = 0, abandoned = 0;
};

// Feeds a page to the sink as the scan loop does, in bands.
void Scan(LineSink& sink, const Pixels& page) {
  const ImageLayout layout{page.width, page.height, page.bitsPerPixel, page.dpi};
  const std::size_t rowBytes = PackedRowBytes(layout);
  sink.Begin(layout);
  for (int y = 0; y < page.height; y += 64) {
    // The last band holds what is left: a page of 110 rows goes in as 64 and 46.
    sink.WriteRows(page.rows.data() + std::size_t(y) * rowBytes, std::min(64, page.height - y), rowBytes);
  }
  sink.Finish();
}

TEST(ProcessingSink, HandsOnTheProcessedPageWithItsNewSize) {
  const PageProcessor& processor = LoadProcessingModule();
  Pixels page = fakes::pages::ToPixels(fakes::pages::Sheet(2, 1));
  page.rows[0] = 0;  // a mark at the top left, found again at the top right
  auto next = std::make_shared<RecordingSink>();
  Steps steps;
  steps.rotate = 90;
  int reports = 0;
  ProcessingSink sink(next, processor, steps, true, [&reports](const Outcome&) { ++reports; });
  Scan(sink, page);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(sink.LeftOut());
  ASSERT_EQ(next->finished, 1);
  EXPECT_EQ(next->layout_.width, page.height);
  EXPECT_EQ(next->layout_.height, page.width);
  EXPECT_EQ(next->layout_.dpi, page.dpi);
  // With a byte per pixel and rows now page.height wide, the first row ends at index page.height -
  // 1.
  EXPECT_EQ(next->rows_[std::size_t(page.height) - 1], 0);
}

TEST(ProcessingSink, ABlankPageIsLeftOutOnlyWhenAllowed) {
  const PageProcessor& processor = LoadProcessingModule();
  const Pixels blank = fakes::pages::ToPixels(fakes::pages::Sheet(8.5, 11));
  Steps steps;
  steps.skipBlankPercent = kDefaultBlankPercent;
  // The page is judged blank both times; the flag decides whether it is also held back.
  for (const bool leaveOut : {true, false}) {
    auto next = std::make_shared<RecordingSink>();
    bool judgedBlank = false;
    ProcessingSink sink(next, processor, steps, leaveOut, [&](const Outcome& o) { judgedBlank = o.blank; });
    Scan(sink, blank);
    EXPECT_TRUE(judgedBlank);
    EXPECT_EQ(sink.LeftOut(), leaveOut);
    EXPECT_EQ(next->begun, leaveOut ? 0 : 1) << "leave out " << leaveOut;
    EXPECT_EQ(next->finished, leaveOut ? 0 : 1) << "leave out " << leaveOut;
  }
}

TEST(ProcessingSink, APageAbandonedHalfwayNeverReachesTheWriter) {
  const PageProcessor& processor = LoadProcessingModule();
  auto next = std::make_shared<RecordingSink>();
  Steps steps;
  steps.rotate = 180;
  ProcessingSink sink(next, processor, steps, true, nullptr);
  const Pixels page = fakes::pages::ToPixels(fakes::pages::Sheet(1, 1));
  sink.Begin(ImageLayout{page.width, page.height, 8, page.dpi});
  // Ten rows are no whole page, so nothing can have been handed on: the next sink has had no Begin
  // and must get no Abandon either.
  sink.WriteRows(page.rows.data(), 10, std::size_t(page.width));
  sink.Abandon();
  EXPECT_EQ(next->begun, 0);
  EXPECT_EQ(next->abandoned, 0);
}

}  // namespace
}  // namespace host::processing
