// The identity resources of type 768: the driver's description (id 1), which the settings dialog
// reads, and a second record (id 2) that the module carries for its host.
#pragma once

#include <array>

#include "win16/types.h"

namespace driver {

constexpr WORD kIdentityResourceType = 768;
constexpr WORD kIdentityResourceId = 1;
constexpr WORD kVendorResourceId = 2;
constexpr std::size_t kIdentityResourceSize = 144;
constexpr std::size_t kVendorResourceSize = 64;

std::array<BYTE, kIdentityResourceSize> IdentityResourceBytes();
std::array<BYTE, kVendorResourceSize> VendorResourceBytes();

}  // namespace driver
