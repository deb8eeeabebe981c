// Scanners behind a real pseudo-terminal, served from a thread of the test, for what no option of
// the software scanner does: one that never answers, one that answers as the software scanner
// does until a scan has sent some image lines, then says nothing more with the line left open, and
// one that gives chosen commands replies of its own (a reply that never ends, one that stops
// half-way, one with a blank before its number).
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "scanner/emulator.h"

namespace fakes {

// What the scanner sends for a command instead of the software scanner's answer: `bytes`, and then,
// when `dripEvery` is not zero, one more digit at that interval for as long as the scanner lives.
struct ScriptedReply {
  std::string bytes;
  std::chrono::milliseconds dripEvery{0};
};

class PtyScanner {
 public:
  static std::unique_ptr<PtyScanner> NeverAnswers();
  static std::unique_ptr<PtyScanner> FallsSilentAfterLines(long lines, scanner::EmulatorOptions options = {});
  // Keyed by the command without its ESC, as "*s10323H" or "*s257E"; every other command is answered
  // by the software scanner.
  static std::unique_ptr<PtyScanner> WithReplies(std::map<std::string, ScriptedReply> replies,
                                                 scanner::EmulatorOptions options = {});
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
  PtyScanner(bool answers, long lines, scanner::EmulatorOptions options,
             std::map<std::string, ScriptedReply> replies = {});
  void Serve();
  // Hands the driver's bytes to the software scanner, taking out the commands that have a scripted
  // reply and queueing that reply instead.
  void Take(const std::uint8_t* bytes, std::size_t count);

  bool answers_;
  long silentAfter_;
  scanner::Emulator emulator_;
  int master_ = -1;
  int slave_ = -1;  // held, so the terminal never hangs up between clients
  int stop_[2] = {-1, -1};
  std::string path_;
  std::atomic<long> linesSent_{0};
  std::atomic<long> bytesReceived_{0};
  std::map<std::string, ScriptedReply> replies_;
  std::string command_;   // a command begun, from its ESC
  std::string scripted_;  // scripted bytes not yet sent
  std::chrono::milliseconds drip_{0};
  std::thread thread_;
};

}  // namespace fakes
