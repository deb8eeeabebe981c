/*
 * Runs a software scanner on the master side of a pseudo-terminal, so a client can open the slave
 * like a serial device. The constructor sets the terminal up and starts Serve on its own thread,
 * which moves the emulator's output to the client and passes incoming bytes to Take. Take feeds
 * the emulator or queues a scripted reply. Callers on other threads see progress through the
 * atomic counters, while the command and reply buffers belong to the serving thread.
 */
#include "tests/fakes/pty_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace fakes {

// With answers_ false, Serve still reads and counts the client's bytes but neither passes them on
// nor asks the emulator for output.
std::unique_ptr<PtyScanner> PtyScanner::NeverAnswers() {
  return std::unique_ptr<PtyScanner>(new PtyScanner(false, 0, {}));
}

std::unique_ptr<PtyScanner> PtyScanner::FallsSilentAfterLines(long lines, scanner::EmulatorOptions options) {
  return std::unique_ptr<PtyScanner>(new PtyScanner(true, lines, std::move(options)));
}

std::unique_ptr<PtyScanner> PtyScanner::WithReplies(std::map<std::string, ScriptedReply> replies,
                                                    scanner::EmulatorOptions options) {
  // The replies are in place before the serving thread starts, which reads them.
  return std::unique_ptr<PtyScanner>(new PtyScanner(true, -1, std::move(options), std::move(replies)));
}

// The begun command is kept in command_ between calls, so one split over two reads is still
// recognised. ESC then *s257E is looked up as "*s257E" when the E arrives; a command without a
// script goes to the emulator whole, ESC included.
void PtyScanner::Take(const std::uint8_t* bytes, std::size_t count) {
  if (replies_.empty()) {
    emulator_.Write(std::span(bytes, count));
    return;
  }
  // A command runs from its ESC to the first capital letter after it.
  for (std::size_t i = 0; i < count; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (command_.empty() && c != '\x1b') {
      emulator_.Write(std::span(bytes + i, 1));
      continue;
    }
    command_ += c;
    if (command_.size() < 2 || c < 'A' || c > 'Z') continue;
    const auto it = replies_.find(command_.substr(1));
    if (it == replies_.end()) {
      emulator_.Write(std::span(reinterpret_cast<const std::uint8_t*>(command_.data()), command_.size()));
    } else {
      scripted_ += it->second.bytes;
      // Once started, the drip goes on: a later reply without an interval does not stop it.
      if (it->second.dripEvery.count() > 0) drip_ = it->second.dripEvery;
    }
    command_.clear();
  }
}

PtyScanner::PtyScanner(bool answers, long lines, scanner::EmulatorOptions options,
                       std::map<std::string, ScriptedReply> replies)
    : answers_(answers), silentAfter_(lines), emulator_(std::move(options)), replies_(std::move(replies)) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
  path_ = ptsname(master_);
  slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (slave_ < 0 || tcgetattr(slave_, &mode) != 0) throw std::runtime_error("the terminal's slave");
  // Without raw mode the terminal would echo, translate or hold back bytes of the binary traffic.
  cfmakeraw(&mode);
  tcsetattr(slave_, TCSANOW, &mode);
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Comes last, since Serve uses the descriptors opened above as soon as it runs.
  thread_ = std::thread([this] { Serve(); });
}

PtyScanner::~PtyScanner() {
  // Closing the write end wakes the poll in Serve with a hang-up, and the thread returns. The join
  // must come before the other closes, because Serve still uses those descriptors until then.
  close(stop_[1]);
  thread_.join();
  close(stop_[0]);
  close(slave_);
  close(master_);
}

bool PtyScanner::AwaitBytesReceivedBeyond(long count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytesReceived_ <= count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void PtyScanner::Serve() {
  std::vector<std::uint8_t> pending;  // for the terminal, not yet taken
  std::size_t pendingStart = 0;
  long imageBytes = 0;
  long bytesPerLine = 0;
  std::vector<std::uint8_t> buffer(4096);
  while (true) {
    // What the scanner has to say, as far as this one says it: its scripted replies first.
    if (pendingStart == pending.size() && !scripted_.empty()) {
      pending.assign(scripted_.begin(), scripted_.end());
      pendingStart = 0;
      scripted_.clear();
    }
    // Asks the emulator only when everything before has gone out, and stops at the first chunk it
    // gets.
    while (answers_ && pendingStart == pending.size()) {
      pending.clear();
      pendingStart = 0;
      const bool scanning = emulator_.Scanning();
      if (scanning && bytesPerLine == 0) bytesPerLine = static_cast<long>(emulator_.Geometry().bytesPerLine);
      // During a scan with a limit, only what is left of it may be read: 10 lines of 100 bytes
      // with 950 already taken leave 50, then 0, and the silence begins. A negative silentAfter_
      // means no limit.
      const long allowed =
          scanning && silentAfter_ >= 0 ? silentAfter_ * bytesPerLine - imageBytes : long(buffer.size());
      if (allowed <= 0) break;
      const std::size_t n =
          emulator_.Read(std::span(buffer).first(std::min<std::size_t>(buffer.size(), std::size_t(allowed))));
      if (n == 0) break;
      if (scanning) {
        imageBytes += static_cast<long>(n);
        linesSent_ = bytesPerLine > 0 ? imageBytes / bytesPerLine : 0;
      }
      pending.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const bool output = pendingStart < pending.size();
    // POLLOUT is asked for only with data waiting; a writable terminal would otherwise wake the
    // poll at once, over and over.
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (output ? POLLOUT : 0)), 0}, {stop_[0], POLLIN, 0}};
    // The drip interval counts from the last event, so a digit is added only after that long
    // without traffic. Without a drip the wait has no limit.
    const int ready = poll(fds, 2, drip_.count() > 0 ? static_cast<int>(drip_.count()) : -1);
    if (ready < 0 && errno != EINTR) return;
    if (ready == 0) {
      scripted_ += '5';
      continue;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master_, buffer.data(), buffer.size());
      if (n > 0) bytesReceived_ += static_cast<long>(n);
      if (n > 0 && answers_) Take(buffer.data(), static_cast<std::size_t>(n));
    }
    if ((fds[0].revents & POLLOUT) && output) {
      const ssize_t n = write(master_, pending.data() + pendingStart, pending.size() - pendingStart);
      // The terminal may take only part of the data; the rest stays pending for the next round.
      if (n > 0) pendingStart += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace fakes
