// The prescan's picture of the whole page, kept with the page window as 8-bit gray (0 black,
// 255 white) whatever depth the prescan delivered, so a page can show it as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "host/session/scan_loop.h"
#include "win16/types.h"

namespace host {

struct PreviewImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double dpi = 0;
  std::vector<BYTE> pixels;  // width × height, row after row

  bool Empty() const { return pixels.empty(); }
};

// Collects the prescan into a PreviewImage; refuses (std::bad_alloc) a page larger than `maxBytes`.
class PreviewSink final : public LineSink {
 public:
  explicit PreviewSink(PreviewImage& target, std::size_t maxBytes = std::size_t{64} << 20)
      : target_(target), maxBytes_(maxBytes) {}
  void Begin(const ImageLayout& layout) override;
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override;
  void Finish() override;
  void Abandon() noexcept override;

 private:
  PreviewImage& target_;
  std::size_t maxBytes_;
  PreviewImage building_;
  int bitsPerPixel_ = 1;
  std::int32_t row_ = 0;
};

}  // namespace host
