/*
 * Prints message boxes to a stream and picks the button to answer with: Retry while retries remain
 * and the box offers it, else the default.
 */
#include "app/message_policy.h"

#include <memory>

#include "win16/messages.h"
#include "win16/user/message_box.h"

namespace app {

void InstallMessageBoxPolicy(int retries, std::ostream& err) {
  auto left = std::make_shared<int>(retries);
  // The stream is held by reference and must outlive the answerer.
  win16::SetMessageBoxAnswerer([left, &err](const win16::MessageBoxRecord& box) {
    err << box.caption << ": " << box.text << "\n";
    const UINT buttons = box.style & MB_TYPEMASK;
    const bool canRetry = buttons == MB_RETRYCANCEL || buttons == MB_ABORTRETRYIGNORE;
    if (canRetry && *left > 0) {
      --*left;
      return IDRETRY;
    }
    return win16::DefaultAnswer(box.style);
  });
}

}  // namespace app
