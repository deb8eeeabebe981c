// What the benchmarks that run the project's programs as a user does share: starting them, waiting
// for them, the software scanner behind a pseudo-terminal, and the medians they report.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

double Seconds(std::chrono::steady_clock::time_point since);
// The middle of the values (the upper one of an even count); 0 for none.
double Median(std::vector<double> values);

// The program timed: this build's (`built`), or another named in the environment `variable`
// (DOZSCAN_PROGRAM, DOZ_EMULATOR_PROGRAM), to compare two builds in one run.
std::string Program(const char* variable, const char* built);

// Starts a program with nothing on its input, its output into `stdoutFd` (or thrown away when
// negative) and its errors thrown away; -1 when it cannot start.
pid_t Spawn(std::vector<std::string> args, int stdoutFd = -1);
// Its exit status (128 + the signal that ended it); -1 for a program that did not start.
int Wait(pid_t pid);
int RunProgram(std::vector<std::string> args);

// The software scanner as its own program behind a pseudo-terminal, as a user starts it, serving at
// `link` until the object ends.
class EmulatorProgram {
 public:
  EmulatorProgram(const std::string& program, std::string link);
  EmulatorProgram(const EmulatorProgram&) = delete;
  EmulatorProgram& operator=(const EmulatorProgram&) = delete;
  ~EmulatorProgram();
  bool Serving() const { return pid_ > 0; }
  const std::string& Link() const { return link_; }

 private:
  std::string link_;
  pid_t pid_ = -1;
};

}  // namespace bench
