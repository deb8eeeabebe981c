// How the command line answers the driver's message boxes: it prints "caption: text" on standard
// error and answers Cancel (OK where that is the only button), or Retry up to `retries` times
// for each message text.
#pragma once

#include <ostream>

namespace app {

void InstallMessageBoxPolicy(int retries, std::ostream& err);

}  // namespace app
