// The pages of one `dozscan scan`: asks for each page when told to, lays the page's picture on the
// built-in scanner, scans it through the driver's dialog into the document or its own file, and
// keeps nothing of a document whose page failed unless --keep-partial asks for the pages before.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/options/document_options.h"
#include "app/options/processing_options.h"

namespace app {

// Why a page made no image.
struct PageFailure {
  std::string reason;
  bool writeFailed = false;  // the page could not be written; the reason names the file
  // The reason is the whole report, printed line by line after "dozscan: " (a page the scanner cut
  // short with the scanner's error, a device that could not be opened), not after "no image was
  // made: ".
  bool report = false;
  // A scan that cannot be made as asked (an image too large for the host): exit status 2.
  bool refused = false;
};

struct PageLoopHooks {
  std::function<void(int page)> placePage;  // page from 1
  // Scans one page into the host session's sink; nothing when the page is complete.
  std::function<std::optional<PageFailure>()> scanPage;
  std::function<bool()> stopRequested;
  int input = 0;  // where the answers to the page prompt come from
  bool progress = false;
  // Ends a progress line that rewrites itself, so that what the loop prints starts a line of its own.
  std::function<void()> endProgressLine;
  ProcessingPlan processing;  // what is done to each page before it is written
};

// Returns the exit status: 0 when the document was written, 1 otherwise (the reason on `err`).
int ScanPages(const DocumentPlan& plan, const PageLoopHooks& hooks, std::ostream& err);

}  // namespace app
