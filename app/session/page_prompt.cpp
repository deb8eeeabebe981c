/*
 * Prints the question for one page and turns typed lines into an answer. AskForPage keeps asking
 * until a line trims to nothing or to q, or until ReadLine reports a stop or the end of input. No
 * state is kept between calls.
 */
#include "app/session/page_prompt.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace app {
namespace {

enum class LineResult { kLine, kEnd, kStopped };

LineResult ReadLine(int input, std::string& line, const std::function<bool()>& stopRequested) {
  line.clear();
  for (;;) {
    if (stopRequested && stopRequested()) return LineResult::kStopped;
    pollfd fd{input, POLLIN, 0};
    // The 200 ms limit bounds how long a stop request goes unseen while nobody types.
    const int ready = ::poll(&fd, 1, 200);
    if (ready < 0 && errno != EINTR) return LineResult::kEnd;
    if (ready <= 0) continue;
    char c = 0;
    // One byte at a time, so whatever follows the newline stays unread for the next page's
    // question.
    const ssize_t n = ::read(input, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A last "q" without a newline still counts as a line; the next call reports the end.
    if (n <= 0) return line.empty() ? LineResult::kEnd : LineResult::kLine;
    if (c == '\n') return LineResult::kLine;
    if (c != '\r' && line.size() < 256) line += c;
  }
}

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

PageAnswer AskForPage(int page, int input, std::ostream& err, const std::function<bool()>& stopRequested) {
  err << "Place page " << page << " on the glass and press Enter, or type q to finish\n" << std::flush;
  for (;;) {
    std::string line;
    switch (ReadLine(input, line, stopRequested)) {
      case LineResult::kStopped:
        return PageAnswer::kStopped;
      case LineResult::kEnd:
        return PageAnswer::kFinish;
      case LineResult::kLine:
        break;
    }
    const std::string answer = Trimmed(line);
    if (answer.empty()) return PageAnswer::kScan;
    if (answer == "q" || answer == "Q") return PageAnswer::kFinish;
    err << "Press Enter to scan page " << page << ", or type q to finish\n" << std::flush;
  }
}

}  // namespace app
