/*
 * Collects what is written to a named pipe, a Unix socket or standard output, using a thread that
 * drains the descriptor into received_ until end of file. Each factory prepares its channel and
 * starts the thread; Finish releases a reader that is still waiting, joins it and returns the
 * text. received_ has no lock, so it is read only after the join. The destructor also goes through
 * Finish, so an abandoned capture still restores standard output.
 */
#include "tests/fakes/output_capture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fakes {
namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Takes over fd and closes it at the end. An interrupted read is retried; end of file or another
// error stops the loop and keeps what arrived.
void Drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    into.append(buffer, std::size_t(n));
  }
  ::close(fd);
}

}  // namespace

void OutputCapture::ReadFrom(int fd) {
  reader_ = std::thread([this, fd] { Drain(fd, received_); });
}

std::unique_ptr<OutputCapture> OutputCapture::Fifo(const std::string& path) {
  // mkfifo fails if the path already exists, so a leftover file raises an error here.
  Require(::mkfifo(path.c_str(), 0600) == 0, "mkfifo");
  std::unique_ptr<OutputCapture> capture(new OutputCapture);
  capture->fifo_ = path;
  // The reader's open waits for the writer's, as a reader at the other end of a pipe does.
  capture->reader_ = std::thread([capture = capture.get(), path] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) Drain(fd, capture->received_);
  });
  return capture;
}

std::unique_ptr<OutputCapture> OutputCapture::Socket(const std::string& path) {
  std::unique_ptr<OutputCapture> capture(new OutputCapture);
  capture->listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Require(capture->listener_ >= 0, "socket");
  // Temporary directories are too deep for a socket address; bind through the directory instead.
  const std::filesystem::path whole(path);
  const int dir = ::open(whole.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  Require(dir >= 0, "open");
  // Going through the open directory makes the address length depend on the file name, not on the
  // depth of the path. The result must fit sun_path with its terminator.
  const std::string reachable = "/proc/self/fd/" + std::to_string(dir) + "/" + whole.filename().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, reachable.c_str(), reachable.size() + 1);
  const bool bound = ::bind(capture->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(dir);
  Require(bound, "bind");
  Require(::listen(capture->listener_, 1) == 0, "listen");
  // The thread holds a plain pointer, which stays valid because the destructor joins it.
  capture->reader_ = std::thread([capture = capture.get()] {
    const int fd = ::accept4(capture->listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) Drain(fd, capture->received_);
  });
  return capture;
}

std::unique_ptr<OutputCapture> OutputCapture::StandardOutput() {
  std::unique_ptr<OutputCapture> capture(new OutputCapture);
  int ends[2];
  Require(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
  // Text buffered so far belongs to the old standard output and would otherwise land in the
  // capture.
  std::fflush(stdout);
  capture->savedStdout_ = ::dup(STDOUT_FILENO);
  Require(capture->savedStdout_ >= 0, "dup");
  Require(::dup2(ends[1], STDOUT_FILENO) >= 0, "dup2");
  ::close(ends[1]);
  // The spare write end had to be closed first, or Drain would keep waiting after Finish restores
  // descriptor 1.
  capture->ReadFrom(ends[0]);
  return capture;
}

std::string OutputCapture::Finish() {
  if (finished_) return received_;
  finished_ = true;
  if (savedStdout_ >= 0) {
    std::fflush(stdout);
    ::dup2(savedStdout_, STDOUT_FILENO);  // the pipe's last write end goes, so the reader sees its end
    ::close(savedStdout_);
    savedStdout_ = -1;
  }
  // A writer that never came: let the waiting reader go.
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (!fifo_.empty()) {
    // Opening the write end releases a reader blocked in its own open, and closing it gives that
    // reader end of file. Non-blocking, so with no reader left this fails instead of hanging.
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  if (reader_.joinable()) reader_.join();
  // Closed after the join, since the thread uses listener_ in accept4.
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
  return received_;
}

OutputCapture::~OutputCapture() { Finish(); }

}  // namespace fakes
