// The bytes of the two identity resources (resource_ids.h names them): the driver's description,
// which the settings dialog reads, and a second record that the module carries for its host.
#pragma once

#include <array>

#include "driver/resources/resource_ids.h"
#include "win16/types.h"

namespace driver {

constexpr std::size_t kIdentityResourceSize = 144;
constexpr std::size_t kVendorResourceSize = 64;

std::array<BYTE, kIdentityResourceSize> IdentityResourceBytes();
std::array<BYTE, kVendorResourceSize> VendorResourceBytes();

}  // namespace driver
