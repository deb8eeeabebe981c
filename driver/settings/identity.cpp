#include "driver/settings/identity.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "driver/data_segment.h"
#include "driver/resources/resource_ids.h"
#include "win16/kernel/resource.h"
#include "win16/user/user.h"

namespace driver {
namespace {

// Where the identity resource keeps what the record takes.
constexpr std::size_t kNumber1Offset = 16;
constexpr std::size_t kNumber2Offset = 20;
constexpr std::size_t kNumber3Offset = 24;
constexpr std::size_t kNumber5Offset = 28;
constexpr std::size_t kNumber6Offset = 32;
constexpr std::size_t kNumber4Offset = 36;
constexpr std::size_t kDescriptionOffset = 56;
constexpr std::size_t kDescriptionField = 64;
constexpr std::size_t kVersionOffset = 120;
constexpr std::size_t kVersionField = 24;
static_assert(kVersionOffset + kVersionField == kIdentityResourceSize);

constexpr int kCaptionSize = 64;  // 63 characters and the NUL

DWORD NumberAt(const BYTE* resource, std::size_t offset) {
  DWORD value;
  std::memcpy(&value, resource + offset, sizeof value);
  return value;
}

// Copies the text up to its NUL, but never past the resource's field nor the record's: a text
// that fills either is cut and still ends in a NUL.
template <std::size_t N>
void CopyText(char (&destination)[N], const BYTE* resource, std::size_t offset, std::size_t field) {
  const char* source = reinterpret_cast<const char*>(resource + offset);
  const std::size_t limit = std::min(field, N - 1);
  std::size_t length = 0;
  while (length < limit && source[length] != '\0') ++length;
  std::memset(destination, 0, N);
  std::memcpy(destination, source, length);
}

}  // namespace

INT16 LoadDriverIdentity(DriverIdentity& identity) {
  const HINSTANCE instance = State().instance;
  const HRSRC found = FindResource(instance, kIdentityResourceId, kIdentityResourceType);
  if (found == 0) return 0;
  const HGLOBAL loaded = LoadResource(instance, found);
  if (loaded == 0) return 0;

  // A resource shorter than the record reads as zeros beyond its end rather than past it.
  BYTE copy[kIdentityResourceSize] = {};
  INT16 result = 0;
  if (const void* locked = LockResource(loaded); locked != nullptr) {
    const std::size_t size = std::min<DWORD>(SizeofResource(instance, found), kIdentityResourceSize);
    std::memcpy(copy, locked, size);
    UnlockResource(loaded);
    result = 1;
  }
  FreeResource(loaded);
  if (result == 0) return 0;

  identity.number1 = NumberAt(copy, kNumber1Offset);
  identity.number2 = NumberAt(copy, kNumber2Offset);
  identity.number3 = NumberAt(copy, kNumber3Offset);
  // The record keeps its own order, not the resource's: the fourth number is the one at 36, the
  // fifth and sixth are those at 28 and 32.
  identity.number4 = NumberAt(copy, kNumber4Offset);
  identity.number5 = NumberAt(copy, kNumber5Offset);
  identity.number6 = NumberAt(copy, kNumber6Offset);
  CopyText(identity.description, copy, kDescriptionOffset, kDescriptionField);
  CopyText(identity.version, copy, kVersionOffset, kVersionField);
  return 1;
}

void SetDriverCaption(HWND window) {
  if (window == 0) return;
  char title[kCaptionSize];
  LoadString(State().instance, kStringTitle, title, kCaptionSize);
  SetWindowText(window, title);
}

}  // namespace driver
