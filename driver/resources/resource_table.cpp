/*
 * Builds the bytes of the dialog templates and identity resources once and lists them by type and
 * id. DriverResources makes a new list on each call, but its entries refer to the single set of
 * bytes that Bytes holds.
 */
#include <array>

#include "driver/resources/dialog_templates.h"
#include "driver/resources/driver_resources.h"
#include "driver/resources/identity_resources.h"
#include "win16/messages.h"

namespace driver {
namespace {

// The module's resources hand out spans, so the bytes live for the whole program.
struct ResourceBytes {
  std::vector<BYTE> settingsDialog = SettingsDialogTemplate();
  std::vector<BYTE> hardwareInfoDialog = HardwareInfoDialogTemplate();
  std::vector<BYTE> aboutDialog = AboutDialogTemplate();
  std::vector<BYTE> moreDialog = MoreDialogTemplate();
  std::array<BYTE, kIdentityResourceSize> identity = IdentityResourceBytes();
  std::array<BYTE, kVendorResourceSize> vendor = VendorResourceBytes();
};

const ResourceBytes& Bytes() {
  // Built on the first call and const from then on, so no vector can reallocate and leave an
  // earlier entry's span dangling.
  static const ResourceBytes bytes;
  return bytes;
}

}  // namespace

std::vector<win16::ResourceEntry> DriverResources() {
  const ResourceBytes& b = Bytes();
  return {
      {RT_DIALOG, kSettingsDialogId, b.settingsDialog},
      {RT_DIALOG, kHardwareInfoDialogId, b.hardwareInfoDialog},
      {RT_DIALOG, kAboutDialogId, b.aboutDialog},
      {RT_DIALOG, kMoreDialogId, b.moreDialog},
      {kIdentityResourceType, kIdentityResourceId, b.identity},
      {kIdentityResourceType, kVendorResourceId, b.vendor},
  };
}

}  // namespace driver
