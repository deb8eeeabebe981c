#pragma once

#include <vector>

#include "win16/kernel/module.h"

namespace driver {

// Names and ordinals of every entry point; the loader finds each by either.
std::vector<win16::ExportEntry> DriverExports();

}  // namespace driver
