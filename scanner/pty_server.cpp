#include "scanner/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace scanner {
namespace {

volatile sig_atomic_t gStopSignal = 0;

// The stop signals set a flag and wake the server's poll through a pipe, on whichever thread they
// land: a poll that always finds the terminal ready would otherwise never see them.
int gWakePipe[2] = {-1, -1};

void OnStopSignal(int) {
  gStopSignal = 1;
  [[maybe_unused]] const ssize_t n = write(gWakePipe[1], "", 1);
}

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// What the server takes from the emulator at a time and offers the terminal in one write: about
// half of what a terminal holds (14 KB), so a refill is short and the terminal does not run dry
// meanwhile. Line art, whose lines are a short copy each but wait for their rendering, gained most
// from the smaller piece; 16 KB was a little slower and 64 KB clearly so.
constexpr std::size_t kOutgoingBytes = 8 * 1024;
// Writes between two polls while the terminal keeps taking whole pieces, so that bytes from the
// driver (a reset) wait no longer than that.
constexpr int kWritesPerPoll = 4;
// While no client has the device open, how long to wait for one when nothing tells of an open.
constexpr int kIdleCheckMs = 1000;

// A descriptor of our own on the slave, for a moment: to ask what the client has not read yet, or
// to throw it away. While a client has the device open this changes nothing for it.
class SlaveMoment {
 public:
  explicit SlaveMoment(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {}
  ~SlaveMoment() {
    if (fd_ >= 0) close(fd_);
  }
  SlaveMoment(const SlaveMoment&) = delete;
  SlaveMoment& operator=(const SlaveMoment&) = delete;
  int Queued() const {
    int count = 0;
    return fd_ >= 0 && ioctl(fd_, TIOCINQ, &count) == 0 ? count : 0;
  }
  void DropInput() const {
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
  }

 private:
  int fd_;
};

// Wakes the server when somebody opens the device; without it the server looks once a second.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  int Descriptor() const { return fd_; }
  void Drain() const {
    alignas(inotify_event) char buffer[4096];
    while (fd_ >= 0 && read(fd_, buffer, sizeof buffer) > 0) {
    }
  }

 private:
  int fd_;
};

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(when - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
}

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) throw SystemError("tcgetattr");
  cfmakeraw(&t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) throw SystemError("tcsetattr");
}

void MakeLink(const std::string& target, const std::string& link) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    throw std::runtime_error(link + ": exists and is not a symbolic link; not replacing it");
  }
  // A link left by an earlier server points at a terminal that may be gone; one that leads to a
  // file or a folder is somebody's own, and would be removed with the server's.
  if (stat(link.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
    throw std::runtime_error(link + ": is a symbolic link to something other than a device; not replacing it");
  }
  // Made beside the final name and renamed over it, so the link never points elsewhere.
  const std::string temporary = link + ".tmp" + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) throw SystemError("symlink " + link);
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    throw SystemError("rename to " + link);
  }
}

class StopSignals {
 public:
  StopSignals() {
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("pipe");
    char drain[16];
    while (read(gWakePipe[0], drain, sizeof drain) > 0) {
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    // A closed terminal stops the server like Ctrl-C, so its link does not outlive it.
    sigaction(SIGHUP, &action, &oldHup_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGHUP, &oldHup_, nullptr);
  }
  int WakeFd() const { return gWakePipe[0]; }

 private:
  struct sigaction oldInt_ {
  }, oldTerm_{}, oldHup_{};
};

}  // namespace

PtyServer::PtyServer(std::string linkPath) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw SystemError("posix_openpt");
  try {
    if (grantpt(master_) != 0) throw SystemError("grantpt");
    if (unlockpt(master_) != 0) throw SystemError("unlockpt");
    char name[256];
    if (ptsname_r(master_, name, sizeof name) != 0) throw SystemError("ptsname");
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw SystemError("open " + slavePath_);
    MakeRaw(slave_);
    int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
      throw SystemError("fcntl");
    }
    if (!linkPath.empty()) {
      MakeLink(slavePath_, linkPath);
      linkPath_ = std::move(linkPath);
    }
  } catch (...) {
    if (slave_ >= 0) close(slave_);
    close(master_);
    throw;
  }
}

PtyServer::~PtyServer() {
  if (!linkPath_.empty()) {
    // Only our own link goes; another server may have taken the name since.
    char target[4096];
    ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_) {
      unlink(linkPath_.c_str());
    }
  }
  if (slave_ >= 0) close(slave_);
  close(master_);
}

std::string PtyServer::Serve(Emulator& emulator, int stopFd, const std::function<void()>& ready) {
  StopSignals signals;
  gStopSignal = 0;
  if (ready) ready();
  emulator.SetRenderAhead(kRenderAheadLines);
  emulator.SetPacedByCaller(true);
  // The server holds no descriptor on the slave while it serves, so the terminal tells it when the
  // last client closed the device: the master then reports a hang-up.
  if (slave_ >= 0) {
    close(slave_);
    slave_ = -1;
  }
  const OpenWatch opens(slavePath_);
  std::vector<std::uint8_t> outgoing(kOutgoingBytes);  // read from the emulator, not yet taken by the terminal
  std::size_t outgoingStart = 0, outgoingEnd = 0;
  std::vector<std::uint8_t> incoming(4096);
  bool connected = false;

  // Whatever the emulator has ready, up to the buffer: short lines go out together.
  auto refill = [&] {
    outgoingStart = outgoingEnd = 0;
    while (outgoingEnd < outgoing.size()) {
      const std::size_t got = emulator.Read(std::span(outgoing).subspan(outgoingEnd));
      if (got == 0) break;
      outgoingEnd += got;
    }
  };
  auto dropOutgoing = [&] { outgoingStart = outgoingEnd = 0; };

  while (true) {
    if (gStopSignal) return "signal";
    if (connected && outgoingStart == outgoingEnd) refill();
    // Asked after the read, which is where the device decides to hang up. Closing the terminal
    // throws away what it still holds, so the client first gets the lines sent before.
    if (emulator.HungUp() && outgoingStart == outgoingEnd) {
      while (true) {
        if (gStopSignal) return "signal";
        pollfd fds[3] = {{master_, 0, 0}, {stopFd, POLLIN, 0}, {signals.WakeFd(), POLLIN, 0}};
        poll(fds, 3, 20);
        if (stopFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) return "stopped";
        if ((fds[0].revents & POLLHUP) || SlaveMoment(slavePath_).Queued() == 0) return "hung up";
      }
    }
    const bool haveOutput = connected && outgoingStart < outgoingEnd;

    if (!connected) {
      // A hung-up master is always ready, so it is only looked at, not waited on: an open of the
      // device (or the idle check) is what wakes the server.
      pollfd master{master_, POLLIN, 0};
      if (poll(&master, 1, 0) >= 0 && !(master.revents & POLLHUP)) {
        connected = true;
        continue;
      }
      pollfd fds[3] = {{stopFd, POLLIN, 0}, {opens.Descriptor(), POLLIN, 0}, {signals.WakeFd(), POLLIN, 0}};
      const int ready = poll(fds, 3, kIdleCheckMs);
      if (ready < 0 && errno != EINTR) throw SystemError("poll");
      if (ready > 0 && stopFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP))) return "stopped";
      if (ready > 0 && (fds[1].revents & POLLIN)) opens.Drain();
      continue;
    }

    pollfd fds[3] = {{master_, static_cast<short>(POLLIN | (haveOutput ? POLLOUT : 0)), 0},
                     {stopFd, POLLIN, 0},
                     {signals.WakeFd(), POLLIN, 0}};
    int timeoutMs = -1;
    if (!haveOutput) {
      if (const auto due = emulator.NextLineDue()) timeoutMs = MillisecondsUntil(*due);
    }
    const int ready = poll(fds, 3, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw SystemError("poll");
    }
    if (stopFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) return "stopped";

    if (fds[0].revents & POLLHUP) {
      // Nobody has the device open. What was on its way, rendered ahead or still in the terminal,
      // was for a client that left; the next one must not read it as the answer to its questions.
      connected = false;
      emulator.LineHungUp();
      dropOutgoing();
      SlaveMoment(slavePath_).DropInput();
      hangUps_.fetch_add(1, std::memory_order_release);
      // What the client wrote is read as it comes, not thrown away here: the next client may have
      // opened the device and asked its first question already.
      continue;
    }

    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master_, incoming.data(), incoming.size());
      if (n > 0) {
        emulator.Write(std::span<const std::uint8_t>(incoming.data(), static_cast<std::size_t>(n)));
        if (emulator.TakeReset()) {
          // What the terminal still holds is from before the reset, like the emulator's own queue.
          dropOutgoing();
          SlaveMoment(slavePath_).DropInput();
        }
      } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        throw SystemError("read");
      }
    }
    if (!(fds[0].revents & POLLOUT) || outgoingStart == outgoingEnd) continue;
    // While the terminal takes whole pieces, it is fed without a poll between them.
    for (int burst = 0; burst < kWritesPerPoll && outgoingStart < outgoingEnd; ++burst) {
      const ssize_t n = write(master_, outgoing.data() + outgoingStart, outgoingEnd - outgoingStart);
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) throw SystemError("write");
      if (n > 0) outgoingStart += static_cast<std::size_t>(n);
      if (outgoingStart < outgoingEnd) break;  // full for now: poll says when it has room
      refill();
    }
  }
}

}  // namespace scanner
