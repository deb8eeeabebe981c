/*
 * Starts a program with its outputs redirected and gathers what it writes in two strings that only
 * grow. The waiting methods turn their timeout into a deadline and poll both outputs, even when
 * only one is wanted, because a child blocked on a full pipe would never write the awaited text.
 * Wait or the destructor collects the exited child.
 */
#include "tests/fakes/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace fakes {
namespace {

using Clock = std::chrono::steady_clock;

// Appends what the descriptor has; false at its end (a terminal whose slave is closed gives EIO).
bool Drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Nothing to read yet, or a read broken off by a signal, counts as still open.
  return n < 0 && (errno == EAGAIN || errno == EINTR);
}

int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll takes a negative timeout as no limit at all.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, ErrorOutput errorOutput) {
  int out[2];
  // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 below do not
  // carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int errWrite = -1;
  const bool terminalForBoth = errorOutput == ErrorOutput::kTerminalForBoth;
  if (errorOutput == ErrorOutput::kTerminal || terminalForBoth) {
    errFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt.
    if (errFd_ < 0 || grantpt(errFd_) != 0 || unlockpt(errFd_) != 0) throw std::runtime_error("posix_openpt");
    errWrite = open(ptsname(errFd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } else {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    errFd_ = err[0];
    errWrite = err[1];
  }
  if (errWrite < 0) throw std::runtime_error("the terminal's slave");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminalForBoth ? errWrite : out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, which must not change or go away before the
  // spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its writing ends, or it would never see the end of the output after the
  // child exits.
  close(out[1]);
  close(errWrite);
  outFd_ = out[0];
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }
  fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
  fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

std::string ChildProcess::ReadOutputLine(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (true) {
    const std::size_t end = out_.find('\n', outTaken_);
    if (end != std::string::npos) {
      std::string line = out_.substr(outTaken_, end - outTaken_);
      // Only the offset moves on, so Output() still returns the whole text, lines already taken
      // included.
      outTaken_ = end + 1;
      return line;
    }
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (Remaining(deadline) == 0 || poll(fds, 2, Remaining(deadline)) <= 0) return {};
    if (fds[1].revents != 0) Drain(errFd_, err_);
    if (fds[0].revents != 0 && !Drain(outFd_, out_)) return {};
  }
}

bool ChildProcess::AwaitErrorText(const std::string& text, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (err_.find(text) == std::string::npos) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (Remaining(deadline) == 0 || poll(fds, 2, Remaining(deadline)) <= 0) return false;
    if (fds[0].revents != 0) Drain(outFd_, out_);
    if (fds[1].revents != 0 && !Drain(errFd_, err_)) return err_.find(text) != std::string::npos;
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen) && Remaining(deadline) > 0) {
    // poll skips a descriptor of -1. An output at its end would otherwise report a hangup at once
    // each time and keep the loop spinning.
    pollfd fds[2] = {{outOpen ? outFd_ : -1, POLLIN, 0}, {errOpen ? errFd_ : -1, POLLIN, 0}};
    if (poll(fds, 2, Remaining(deadline)) <= 0) break;
    if (fds[0].revents != 0) outOpen = Drain(outFd_, out_);
    if (fds[1].revents != 0) errOpen = Drain(errFd_, err_);
  }
  int status = 0;
  if (outOpen || errOpen) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  waitpid(pid_, &status, 0);
  // The number may be reused after the wait, so it is forgotten; Signal and the destructor then do
  // nothing.
  pid_ = -1;
  // A child ended by SIGKILL, signal 9, gives 137, as a shell reports it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace fakes
