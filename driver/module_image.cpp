/*
 * Gathers the driver's name, exports, imports, resources, strings, data and start routine into one
 * module image, and hands it out either by registration or through the exported descriptor
 * function.
 */
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/export_table.h"
#include "driver/host_imports.h"
#include "driver/library.h"
#include "driver/resources/driver_resources.h"

namespace driver {

static_assert(sizeof(DriverData) <= 0x10000, "the data segment must fit one 64 KB segment");

win16::ModuleImage DriverModuleImage() {
  win16::ModuleImage image;
  image.name = kModuleName;
  image.description = "TOVR 1.00 1992-06-12 <LANGUAGE US> <VERSION 1.00> <DODE DOZ300U> <AUTHOR DOZ300U DRIVER TEAM>";
  image.exports = DriverExports();
  image.imports = HostImports();
  image.resources = DriverResources();
  image.strings = DriverStringTable();
  // Points at the live state rather than at a copy, with its size and the routine that resets it.
  image.data = win16::DataSegment{&State(), sizeof(DriverData), &ResetDriverData};
  image.heapSize = kHeapSize;
  image.start = &LibraryStart;
  return image;
}

void RegisterDriverModule() { win16::RegisterModuleImage(DriverModuleImage()); }

}  // namespace driver

// What the platform's loader asks the shared library for.
extern "C" DRIVER_EXPORT const win16::ModuleImage* DOZ_MODULE_DESCRIPTOR() {
  // Built on the first call and kept, so the returned pointer stays valid afterwards and is the
  // same each time.
  static const win16::ModuleImage image = driver::DriverModuleImage();
  return &image;
}
