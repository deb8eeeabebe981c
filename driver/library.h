// The DRIVER module as the loader sees it.
#pragma once

#include "win16/kernel/module.h"
#include "win16/types.h"

namespace driver {

inline constexpr WORD kHeapSize = 4096;

BOOL LibraryStart(HINSTANCE instance, WORD dataSegment, WORD heapSize, const char* commandLine);

// The module's image: exports, imports, resources, string table, data segment and start.
win16::ModuleImage DriverModuleImage();
// Makes DRIVER loadable with LoadLibrary("DRIVER").
void RegisterDriverModule();

}  // namespace driver
