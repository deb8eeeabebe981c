#include "scanner/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace scanner {
namespace {

volatile sig_atomic_t gStopSignal = 0;

void OnStopSignal(int) { gStopSignal = 1; }

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Buffers written between two polls while the terminal keeps taking them (64 KB, what a
// terminal holds).
constexpr int kWritesPerPoll = 16;

int BytesQueued(int fd) {
  int count = 0;
  return ioctl(fd, TIOCINQ, &count) == 0 ? count : 0;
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

// Blocks the stop signals outside poll, so one that arrives between two polls is not lost.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    // A closed terminal stops the server like Ctrl-C, so its link does not outlive it.
    sigaction(SIGHUP, &action, &oldHup_);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, &oldMask_);
    waitMask_ = oldMask_;
    sigdelset(&waitMask_, SIGINT);
    sigdelset(&waitMask_, SIGTERM);
    sigdelset(&waitMask_, SIGHUP);
  }
  ~StopSignals() {
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGHUP, &oldHup_, nullptr);
  }
  const sigset_t* WaitMask() const { return &waitMask_; }

 private:
  struct sigaction oldInt_ {
  }, oldTerm_{}, oldHup_{};
  sigset_t oldMask_{}, waitMask_{};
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
  close(slave_);
  close(master_);
}

std::string PtyServer::Serve(Emulator& emulator, int stopFd, const std::function<void()>& ready) {
  StopSignals signals;
  gStopSignal = 0;
  if (ready) ready();
  // Started after the stop signals are blocked, the rendering thread inherits the mask and never
  // takes them: they reach this thread's poll.
  emulator.SetRenderAhead(kRenderAheadLines);
  emulator.SetRenderAhead(kRenderAheadLines);
  std::vector<std::uint8_t> outgoing;  // read from the emulator, not yet taken by the terminal
  std::size_t outgoingStart = 0;
  std::uint8_t buffer[4096];
  // What the emulator has ready, up to one buffer: lines shorter than that go out together.
  auto refill = [&] {
    outgoing.clear();
    outgoingStart = 0;
    std::size_t n = 0;
    while (n < sizeof buffer) {
      const std::size_t got = emulator.Read(std::span(buffer).subspan(n));
      if (got == 0) break;
      n += got;
    }
    outgoing.assign(buffer, buffer + n);
  };

  while (true) {
    if (gStopSignal) return "signal";
    if (outgoingStart == outgoing.size()) refill();
    // Asked after the read, which is where the device decides to hang up. Closing the terminal
    // throws away what it still holds, so the client first gets the lines sent before.
    if (emulator.HungUp() && outgoing.empty()) {
      while (BytesQueued(slave_) > 0) {
        if (gStopSignal) return "signal";
        pollfd stop{stopFd, POLLIN, 0};
        const timespec pause{0, 20'000'000};
        int ready = ppoll(&stop, stopFd >= 0 ? 1 : 0, &pause, signals.WaitMask());
        if (ready > 0) return "stopped";
      }
      return "hung up";
    }
    const bool haveOutput = outgoingStart < outgoing.size();

    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (haveOutput ? POLLOUT : 0)), 0}, {stopFd, POLLIN, 0}};
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    int ready = ppoll(fds, count, nullptr, signals.WaitMask());
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw SystemError("poll");
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) return "stopped";

    if (fds[0].revents & POLLIN) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        emulator.Write(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        if (emulator.TakeReset()) {
          // What the terminal still holds is from before the reset, like the emulator's own queue.
          outgoing.clear();
          outgoingStart = 0;
          tcflush(slave_, TCIFLUSH);
        }
      } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        throw SystemError("read");
      }
    }
    if (!(fds[0].revents & POLLOUT)) continue;
    // While the terminal takes whole buffers, it is fed without a poll between them; it has to
    // ask again after a few, so bytes from the driver (a reset) wait no longer than that.
    for (int burst = 0; burst < kWritesPerPoll && outgoingStart < outgoing.size(); ++burst) {
      ssize_t n = write(master_, outgoing.data() + outgoingStart, outgoing.size() - outgoingStart);
      if (n < 0 && errno != EAGAIN && errno != EINTR) throw SystemError("write");
      if (n > 0) outgoingStart += static_cast<std::size_t>(n);
      if (outgoingStart < outgoing.size()) break;  // full for now: poll says when it has room
      refill();
    }
  }
}

}  // namespace scanner
