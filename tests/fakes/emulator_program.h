// The software scanner as its own program behind a pseudo-terminal, with `link` made a symbolic link
// to the device; stopped when the object goes.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/child_process.h"

namespace fakes {

class EmulatorProgram {
 public:
  EmulatorProgram(const std::string& program, const std::string& link, std::vector<std::string> options) {
    options.insert(options.begin(), {"--link", link});
    process_ = std::make_unique<ChildProcess>(program, options, ChildProcess::ErrorOutput::kPipe);
    terminal_ = process_->ReadOutputLine(std::chrono::seconds(10));
  }
  ~EmulatorProgram() {
    process_->Signal(SIGTERM);
    process_->Wait(std::chrono::seconds(10));
  }
  EmulatorProgram(const EmulatorProgram&) = delete;
  EmulatorProgram& operator=(const EmulatorProgram&) = delete;
  // What the program said once it served; empty when it did not come up.
  const std::string& Terminal() const { return terminal_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string terminal_;
};

}  // namespace fakes
