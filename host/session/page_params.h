// What the host reads and writes through the far addresses of PageWindowParams. Every access
// resolves its far address with a bounds check, so a stale or bad address reads as absent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/session/host_records.h"
#include "win16/types.h"

namespace host {

struct PageSize {
  std::string name;
  INT16 width = 0;  // tenths of a millimetre
  INT16 height = 0;
};

class PageParamsView {
 public:
  explicit PageParamsView(FARADDR params) : params_(params) {}

  bool Valid() const;
  FARADDR Address() const { return params_; }
  std::optional<PageWindowParams> Read() const;
  std::optional<INT16> Resolution() const;
  std::optional<INT16> Scale() const;
  std::optional<INT16> BitsPerPixel() const;
  std::optional<INT16> PageIndex() const;
  bool SetPageIndex(INT16 index) const;
  std::optional<PageRect> Selection() const;
  bool SetSelection(const PageRect& rect) const;
  // The page sizes of the table, at most 64 of them; names cut at their 10 bytes.
  std::vector<PageSize> PageSizes() const;

 private:
  template <class T>
  T* Field(FARADDR PageWindowParams::*member) const;

  FARADDR params_;
};

// The text of the image size under the settings: "W x H pixels, N bytes".
std::string ImageSizeText(const PageRect& selection, INT16 resolution, INT16 scale, INT16 bitsPerPixel);

}  // namespace host
