// The resources of the DRIVER module: dialog templates, identity records and the string table.
#pragma once

#include <vector>

#include "win16/kernel/module.h"

namespace driver {

std::vector<win16::ResourceEntry> DriverResources();
std::vector<win16::StringEntry> DriverStringTable();

}  // namespace driver
