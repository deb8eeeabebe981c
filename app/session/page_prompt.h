// The question before each page of a --batch-prompt run, asked on standard error and answered on
// standard input, as the common scanning command does: Enter scans, q (or the end of the input)
// finishes the document with the pages so far.
#pragma once

#include <functional>
#include <ostream>

namespace app {

enum class PageAnswer { kScan, kFinish, kStopped };

// Waits for a line on `input`. Returns kStopped as soon as `stopRequested` says so (Ctrl-C), which
// a blocking read would not notice.
PageAnswer AskForPage(int page, int input, std::ostream& err, const std::function<bool()>& stopRequested);

}  // namespace app
