// What a writer sends to a named pipe, a listening socket or this process's standard output,
// collected on a thread of its own until the writer closes its end.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace fakes {

class OutputCapture {
 public:
  // Makes the pipe at `path` with a reader waiting at its end.
  static std::unique_ptr<OutputCapture> Fifo(const std::string& path);
  // Binds a stream socket at `path` and takes one connection.
  static std::unique_ptr<OutputCapture> Socket(const std::string& path);
  // Points descriptor 1 at a pipe until Finish.
  static std::unique_ptr<OutputCapture> StandardOutput();
  ~OutputCapture();

  // Waits for the end of what was sent and returns it; standard output is restored first.
  std::string Finish();

 private:
  OutputCapture() = default;
  void ReadFrom(int fd);  // on the reader thread, until the end

  std::thread reader_;
  std::string received_;
  std::string fifo_;
  int listener_ = -1;
  int savedStdout_ = -1;
  bool finished_ = false;
};

}  // namespace fakes
