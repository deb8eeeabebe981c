// How the command line answers the driver's message boxes: it prints "caption: text" on standard
// error and answers Cancel (OK where that is the only button), or Retry up to `retries` times
// for each message text.
#pragma once

#include <functional>
#include <ostream>

namespace app {

// `beforePrint` runs before each message is printed (a progress line ends itself there).
void InstallMessageBoxPolicy(int retries, std::ostream& err, std::function<void()> beforePrint = {});

}  // namespace app
