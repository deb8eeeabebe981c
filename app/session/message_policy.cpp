#include "app/session/message_policy.h"

#include <map>
#include <memory>
#include <string>

#include "app/session/stop_signals.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"

namespace app {
namespace {

int gQuiet = 0;

}  // namespace

QuietMessageBoxes::QuietMessageBoxes() { ++gQuiet; }
QuietMessageBoxes::~QuietMessageBoxes() { --gQuiet; }
bool QuietMessageBoxes::Active() { return gQuiet > 0; }

// Retries are counted per message: a failed step can show a report before the question that
// decides (both with Retry and Cancel), and the report's answer must not use up the question's.
void InstallMessageBoxPolicy(int retries, std::ostream& err, const std::function<void()>& beforePrint) {
  auto answered = std::make_shared<std::map<std::string, int>>();
  win16::SetMessageBoxAnswerer([answered, retries, &err, beforePrint](const win16::MessageBoxRecord& box) {
    const UINT buttons = box.style & MB_TYPEMASK;
    const bool canRetry = buttons == MB_RETRYCANCEL || buttons == MB_ABORTRETRYIGNORE;
    if (QuietMessageBoxes::Active() || (canRetry && StopOnSignals::Requested())) return win16::DefaultAnswer(box.style);
    if (beforePrint) beforePrint();
    err << box.caption << ": " << box.text << "\n";
    int& retried = (*answered)[box.text];
    if (canRetry && retried < retries) {
      ++retried;
      return IDRETRY;
    }
    return win16::DefaultAnswer(box.style);
  });
}

}  // namespace app
