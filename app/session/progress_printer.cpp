#include "app/session/progress_printer.h"

#include <cstdio>

namespace app {

void ProgressPrinter::Show(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "Progress: %.1f%%", fraction * 100.0);
  if (!rewrite_) {
    err_ << text << "\n" << std::flush;
    return;
  }
  // A terminal needs no repeat of what it shows already.
  if (lineOpen_ && last_ == text) return;
  err_ << "\r" << text << std::flush;
  last_ = text;
  lineOpen_ = true;
}

void ProgressPrinter::EndLine() {
  if (!lineOpen_) return;
  err_ << "\n" << std::flush;
  lineOpen_ = false;
}

}  // namespace app
