// dozscan: scan, prescan, info, config and emulator.
#pragma once

#include <ostream>

namespace app {

int RunDozscan(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace app
