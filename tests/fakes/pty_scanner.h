// Scanners behind a real pseudo-terminal, served from a thread of the test, for what no option of
// the software scanner does: one that never answers, and one that answers as the software scanner
// does until a scan has sent some image lines, then says nothing more with the line left open.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "scanner/emulator.h"

namespace fakes {

class PtyScanner {
 public:
  static std::unique_ptr<PtyScanner> NeverAnswers();
  static std::unique_ptr<PtyScanner> FallsSilentAfterLines(long lines, scanner::EmulatorOptions options = {});
  ~PtyScanner();
  PtyScanner(const PtyScanner&) = delete;
  PtyScanner& operator=(const PtyScanner&) = delete;

  // The terminal's slave: the device a client opens.
  const std::string& Path() const { return path_; }
  // Image lines sent before the silence (whole ones; what a line of the scan holds).
  long LinesSent() const { return linesSent_; }
  // Bytes that have come from clients so far, and a wait until more than `count` have: a client
  // that has written its first command is waiting for the answer.
  long BytesReceived() const { return bytesReceived_; }
  bool AwaitBytesReceivedBeyond(long count, std::chrono::milliseconds timeout) const;

 private:
  PtyScanner(bool answers, long lines, scanner::EmulatorOptions options);
  void Serve();

  bool answers_;
  long silentAfter_;
  scanner::Emulator emulator_;
  int master_ = -1;
  int slave_ = -1;  // held, so the terminal never hangs up between clients
  int stop_[2] = {-1, -1};
  std::string path_;
  std::atomic<long> linesSent_{0};
  std::atomic<long> bytesReceived_{0};
  std::thread thread_;
};

}  // namespace fakes
