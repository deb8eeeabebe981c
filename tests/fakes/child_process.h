// A program of the build run as a child process, with its standard output on a pipe and its
// standard error on a pipe or on a real pseudo-terminal, for what a person or a script sees of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace fakes {

class ChildProcess {
 public:
  // kTerminalForBoth: standard output goes to the terminal too (Errors() then holds both; the pipe
  // of Output() stays empty), as for a program run at a prompt without redirection.
  enum class ErrorOutput { kPipe, kTerminal, kTerminalForBoth };

  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, ErrorOutput errorOutput);
  ~ChildProcess();  // a child still running is killed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line of standard output without its newline; empty when none came in time.
  std::string ReadOutputLine(std::chrono::milliseconds timeout);
  // Reads standard error until it holds `text`; false when it did not come in time.
  bool AwaitErrorText(const std::string& text, std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Reads both outputs to their end and waits for the exit; the exit status, or -1 after a timeout
  // (then the child is killed), or 128 + the signal that ended it.
  int Wait(std::chrono::milliseconds timeout);

  const std::string& Output() const { return out_; }
  const std::string& Errors() const { return err_; }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;  // the pipe's reading end, or the terminal's master
  std::string out_;
  std::string err_;
  std::size_t outTaken_ = 0;
};

}  // namespace fakes
