// The progress of a scan on standard error: on a terminal one line that rewrites itself, elsewhere
// (a pipe, a file, a log) one line per step that a reader can take as it comes.
#pragma once

#include <ostream>
#include <string>

namespace app {

class ProgressPrinter {
 public:
  ProgressPrinter(std::ostream& err, bool rewriteLine) : err_(err), rewrite_(rewriteLine) {}
  ~ProgressPrinter() { EndLine(); }
  ProgressPrinter(const ProgressPrinter&) = delete;
  ProgressPrinter& operator=(const ProgressPrinter&) = delete;

  void Show(double fraction);
  // Ends a rewritten line, so that whatever is printed next starts on a line of its own.
  void EndLine();

 private:
  std::ostream& err_;
  bool rewrite_;
  bool lineOpen_ = false;
  std::string last_;
};

}  // namespace app
