/*
 * Builds one module image per host library, a table of names, ordinals and function pointers, and
 * registers both so the driver's imports by ordinal reach these functions.
 */
#include "host/host_library.h"
#include "win16/kernel/module.h"

namespace host {
namespace {

template <class Proc>
FARPROC Far(Proc proc) {
  // The cast drops the signature, so the compiler cannot check later calls: a caller must convert
  // back to the function's exact type first.
  return reinterpret_cast<FARPROC>(proc);
}

win16::ModuleImage ScanLibraryImage() {
  win16::ModuleImage image;
  image.name = kScanLibraryName;
  image.description = "Host scanning library";
  // Imports go by number, so a changed ordinal would break the driver's binding even with the name
  // intact.
  image.exports = {
      {"HOSTSCAN", 10, Far(&HOSTSCAN)},
      {"HOSTPRESCAN", 11, Far(&HOSTPRESCAN)},
      {"HOSTUPDATEPAGE", 12, Far(&HOSTUPDATEPAGE)},
      {"HOSTCREATEPAGE", 20, Far(&HOSTCREATEPAGE)},
      {"HOSTGETRECT", 21, Far(&HOSTGETRECT)},
      {"HOSTSETRECT", 22, Far(&HOSTSETRECT)},
      {"HOSTINITDRIVER", 26, Far(&HOSTINITDRIVER)},
      {"HOSTRECTTOPIXELS", 30, Far(&HOSTRECTTOPIXELS)},
      {"HOSTWRITESETUP", 32, Far(&HOSTWRITESETUP)},
      {"HOSTREADSETUP", 33, Far(&HOSTREADSETUP)},
      {"HOSTEXITDRIVER", 34, Far(&HOSTEXITDRIVER)},
      {"HOSTDEFDLGPROC", 40, Far(&HOSTDEFDLGPROC)},
  };
  return image;
}

win16::ModuleImage UtilityLibraryImage() {
  win16::ModuleImage image;
  image.name = kUtilityLibraryName;
  image.description = "Host utility library";
  // Ordinals are per library: 30 is HOSTSTRTOL here but HOSTRECTTOPIXELS in the scan library, so
  // the tables cannot be merged.
  image.exports = {
      {"HOSTSTRTOL", 30, Far(&HOSTSTRTOL)},          {"HOSTATOI", 31, Far(&HOSTATOI)},
      {"HOSTFITWINDOW", 62, Far(&HOSTFITWINDOW)},    {"HOSTDECORATEDLG", 152, Far(&HOSTDECORATEDLG)},
      {"HOSTRELEASEDLG", 153, Far(&HOSTRELEASEDLG)}, {"HOSTBYTESPERLINE", 213, Far(&HOSTBYTESPERLINE)},
  };
  return image;
}

}  // namespace

void RegisterHostModules() {
  win16::RegisterModuleImage(ScanLibraryImage());
  win16::RegisterModuleImage(UtilityLibraryImage());
}

}  // namespace host
