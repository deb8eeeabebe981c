// How the command line answers the driver's message boxes: it prints "caption: text" on standard
// error and answers Cancel (OK where that is the only button), or Retry up to `retries` times
// for each message text. Once the user asked to stop (StopOnSignals), questions are
// answered Cancel without being printed: what fails after a stop fails because of it, and the
// driver's "Scan Stopped." says all there is to say.
#pragma once

#include <functional>
#include <ostream>

namespace app {

// `beforePrint` runs before each message is printed (a progress line ends itself there).
void InstallMessageBoxPolicy(int retries, std::ostream& err, const std::function<void()>& beforePrint = {});

// While one lives, boxes are answered as nobody chose, and not printed: for the questions the tool
// asks the driver for itself, whose failures are not the user's business.
class QuietMessageBoxes {
 public:
  QuietMessageBoxes();
  ~QuietMessageBoxes();
  QuietMessageBoxes(const QuietMessageBoxes&) = delete;
  QuietMessageBoxes& operator=(const QuietMessageBoxes&) = delete;
  static bool Active();
};

}  // namespace app
