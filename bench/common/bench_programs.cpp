/*
 * Runs child programs through posix_spawn and turns their end into one number. RunProgram chains
 * Spawn into Wait, while EmulatorProgram keeps the child's pid from construction to destruction
 * and so owns stopping and reaping it. A pid of -1 stands for a failed start throughout.
 */
#include "bench/common/bench_programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace bench {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Program(const char* variable, const char* built) {
  const char* given = std::getenv(variable);
  // A variable that is set but empty counts as unset.
  return given != nullptr && *given != '\0' ? given : built;
}

pid_t Spawn(std::vector<std::string> args, int stdoutFd) {
  // The pointers lead into args, taken by value so the strings stay writable and alive until
  // posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) {
    // The duplicate loses close-on-exec, so the child keeps its output though the original
    // descriptor closes.
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // No PATH search: argv[0] must be a path.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(std::vector<std::string> args) { return Wait(Spawn(std::move(args))); }

EmulatorProgram::EmulatorProgram(const std::string& program, std::string link) : link_(std::move(link)) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = Spawn({program, "--link", link_}, out[1]);
  ::close(out[1]);
  // It prints the device once it serves.
  char c = 0;
  // End of file also stops the wait, as the parent's write end is already closed.
  while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
  }
  ::close(out[0]);
}

EmulatorProgram::~EmulatorProgram() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace bench
