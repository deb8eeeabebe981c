/*
 * Reads and writes values that live behind two levels of far addresses: the view holds the address
 * of a PageWindowParams block, and most members of that block are themselves far addresses. Each
 * accessor copies the block afresh, then resolves the member it needs, so nothing is cached and a
 * later call sees the memory as it then is. The setters write through to that same memory.
 * ImageSizeText stands apart and works only from the values passed to it.
 */
#include "host/session/page_params.h"

#include <cstring>

#include "host/session/geometry.h"
#include "win16/kernel/selector.h"

namespace host {

bool PageParamsView::Valid() const { return win16::ResolveFarAddress(params_, sizeof(PageWindowParams)) != nullptr; }

std::optional<PageWindowParams> PageParamsView::Read() const {
  const void* raw = win16::ResolveFarAddress(params_, sizeof(PageWindowParams));
  if (raw == nullptr) return std::nullopt;
  PageWindowParams params;
  std::memcpy(&params, raw, sizeof params);
  return params;
}

// Takes a pointer to the block's member, so one function serves every field. It returns null when
// either the block or the sizeof(T) bytes it points at do not resolve. The result points into the
// resolved memory itself, which is how the setters' changes take effect.
template <class T>
T* PageParamsView::Field(FARADDR PageWindowParams::*member) const {
  const std::optional<PageWindowParams> params = Read();
  if (!params) return nullptr;
  return static_cast<T*>(win16::ResolveFarAddress((*params).*member, sizeof(T)));
}

std::optional<INT16> PageParamsView::Resolution() const {
  const INT16* value = Field<INT16>(&PageWindowParams::resolution);
  return value ? std::optional<INT16>(*value) : std::nullopt;
}

std::optional<INT16> PageParamsView::Scale() const {
  const INT16* value = Field<INT16>(&PageWindowParams::scale);
  return value ? std::optional<INT16>(*value) : std::nullopt;
}

std::optional<INT16> PageParamsView::BitsPerPixel() const {
  const INT16* value = Field<INT16>(&PageWindowParams::bitsPerPixel);
  return value ? std::optional<INT16>(*value) : std::nullopt;
}

std::optional<INT16> PageParamsView::PageIndex() const {
  const INT16* value = Field<INT16>(&PageWindowParams::pageIndex);
  return value ? std::optional<INT16>(*value) : std::nullopt;
}

bool PageParamsView::SetPageIndex(INT16 index) const {
  INT16* value = Field<INT16>(&PageWindowParams::pageIndex);
  if (value == nullptr) return false;
  *value = index;
  return true;
}

std::optional<PageRect> PageParamsView::Selection() const {
  const PageRect* rect = Field<PageRect>(&PageWindowParams::rectangle);
  if (rect == nullptr) return std::nullopt;
  PageRect copy;
  std::memcpy(&copy, rect, sizeof copy);
  return copy;
}

bool PageParamsView::SetSelection(const PageRect& rect) const {
  PageRect* target = Field<PageRect>(&PageWindowParams::rectangle);
  if (target == nullptr) return false;
  std::memcpy(target, &rect, sizeof rect);
  return true;
}

std::vector<PageSize> PageParamsView::PageSizes() const {
  std::vector<PageSize> sizes;
  const std::optional<PageWindowParams> params = Read();
  // The sign is tested before the conversion to DWORD: a count of -1 would become a huge number
  // and be cut to 64 entries.
  if (!params || params->pageSizeCount <= 0) return sizes;
  const DWORD count = std::min<DWORD>(DWORD(params->pageSizeCount), 64);
  const auto* table =
      static_cast<const PageSizeEntry*>(win16::ResolveFarAddress(params->pageSizeTable, count * sizeof(PageSizeEntry)));
  // The table must resolve as a whole for the clamped count; otherwise the list is empty, not
  // partial.
  if (table == nullptr) return sizes;
  for (DWORD i = 0; i < count; ++i) {
    PageSizeEntry entry;
    std::memcpy(&entry, &table[i], sizeof entry);
    // A name that fills its field has no terminating zero, so its length is bounded by the field.
    sizes.push_back(PageSize{std::string(entry.name, strnlen(entry.name, sizeof entry.name)),
                             static_cast<INT16>(entry.width), static_cast<INT16>(entry.height)});
  }
  return sizes;
}

// A side that comes out negative counts as 0: pixel edges of left 0, right 100, top 50, bottom 20
// give "100 x 0 pixels, 0 bytes".
std::string ImageSizeText(const PageRect& selection, INT16 resolution, INT16 scale, INT16 bitsPerPixel) {
  const PageRect pixels = RectToPixels(selection, resolution, scale);
  const LONG width = std::max<LONG>(0, LONG(pixels.right) - LONG(pixels.left));
  const LONG height = std::max<LONG>(0, LONG(pixels.bottom) - LONG(pixels.top));
  const long long bytes = (long long)(BytesPerLine(width, bitsPerPixel)) * height;
  return std::to_string(width) + " x " + std::to_string(height) + " pixels, " + std::to_string(bytes) + " bytes";
}

}  // namespace host
