// The emulator behind a real pseudo-terminal, seen from a client in raw mode.
#include "scanner/pty_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "scanner/emulator.h"
#include "tests/fakes/thread_wait.h"
#include "tests/scanner/scan_session.h"

namespace scanner {
namespace {

const std::string kEsc = "\x1b";
const std::string kDateReply = kEsc + "*s4d4W3215";

int OpenRaw(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads until count bytes arrived or nothing came for the timeout.
std::string ReadUpTo(int fd, std::size_t count, int timeoutMs = 2000) {
  std::string data;
  while (data.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - data.size()));
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// A server on its own thread, stopped through a pipe when the fixture ends.
class ScannerPty : public ::testing::Test {
 protected:
  void Start(EmulatorOptions options = {}, std::string link = {}) {
    emulator_ = std::make_unique<Emulator>(std::move(options));
    server_ = std::make_unique<PtyServer>(std::move(link));
    ASSERT_EQ(pipe(stop_), 0);
    done_ = std::async(std::launch::async, [this] { return server_->Serve(*emulator_, stop_[0]); });
  }
  void TearDown() override {
    if (server_) {
      close(stop_[1]);
      EXPECT_EQ(done_.get(), ended_ ? *ended_ : "stopped");
      close(stop_[0]);
    }
  }
  // Waits for the server to end by itself; the fixture stops it if it does not.
  std::string AwaitEnd() {
    if (done_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "running";
    ended_ = done_.get();
    done_ = std::async(std::launch::deferred, [this] { return *ended_; });
    return *ended_;
  }
  // Sends a command and reads as many bytes as the expected reply has, and no more.
  static std::string Ask(int fd, const std::string& command, const std::string& expected) {
    WriteAll(fd, command);
    return ReadUpTo(fd, expected.size());
  }

  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<PtyServer> server_;
  int stop_[2] = {-1, -1};
  std::future<std::string> done_;
  std::optional<std::string> ended_;
};

TEST_F(ScannerPty, RepliesAreByteExact) {
  Start();
  int fd = OpenRaw(server_->SlavePath());
  ASSERT_GE(fd, 0);
  const std::string model = kEsc + "*s3d5W9195A";
  EXPECT_EQ(Ask(fd, kEsc + "*s3E", model), model);
  const std::string two = kEsc + "*s257d0E" + kEsc + "*s10317d-127L";
  EXPECT_EQ(Ask(fd, kEsc + "*s257E" + kEsc + "*s10317L", two), two);
  EXPECT_EQ(ReadUpTo(fd, 1, 100), "") << "nothing more was sent";
  close(fd);
}

TEST_F(ScannerPty, ScanDeliversFullLinesInRawMode) {
  Start();
  int fd = OpenRaw(server_->SlavePath());
  ASSERT_GE(fd, 0);
  testing::ScanRequest r;
  r.resolution = 100;
  r.left = 720;
  r.top = 720;
  r.width = 2160;  // 300 pixels of 8-bit gray, every byte value of the chart
  r.height = 144;  // 20 lines
  r.dataType = 4;
  WriteAll(fd, testing::ProgramCommands(r));
  const std::string lineSize = kEsc + "*s1025d300E";
  EXPECT_EQ(Ask(fd, kEsc + "*s1025E", lineSize), lineSize);
  WriteAll(fd, kEsc + "*f0S");

  // The same lines straight from an in-process emulator.
  Emulator reference;
  auto expected = testing::Scan(reference, r).lines;
  for (int line = 0; line < 20; ++line) {
    SCOPED_TRACE(line);
    std::string got = ReadUpTo(fd, 300);
    ASSERT_EQ(got.size(), 300u);
    EXPECT_EQ(got, std::string(expected.begin() + line * 300, expected.begin() + (line + 1) * 300));
  }
  EXPECT_EQ(ReadUpTo(fd, 1, 200), "");
  close(fd);
}

TEST_F(ScannerPty, ClientCanCloseAndReopen) {
  Start();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int fd = OpenRaw(server_->SlavePath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, kEsc + "*s4E", kDateReply), kDateReply);
    close(fd);
  }
}

TEST_F(ScannerPty, ResetDropsWhatTheTerminalStillHolds) {
  Start();
  int fd = OpenRaw(server_->SlavePath());
  ASSERT_GE(fd, 0);
  WriteAll(fd, kEsc + "*a4T" + kEsc + "*f0S");  // a whole page: far more than the terminal holds
  ASSERT_EQ(ReadUpTo(fd, 100).size(), 100u);
  WriteAll(fd, kEsc + "E");
  // Bytes already queued can be read until the device has taken the reset; taking it empties the
  // terminal, which the page had kept full until then.
  ASSERT_TRUE(fakes::WaitFor([fd] { return fakes::Queued(fd) == 0; })) << fakes::Queued(fd);
  const std::string model = kEsc + "*s3d5W9195A";
  EXPECT_EQ(Ask(fd, kEsc + "*s3E", model), model);
  close(fd);
}

TEST_F(ScannerPty, AClientThatLeavesTakesTheRestOfItsScanWithIt) {
  Start();
  int fd = OpenRaw(server_->SlavePath());
  ASSERT_GE(fd, 0);
  WriteAll(fd, kEsc + "*a4T" + kEsc + "*f0S");  // a whole page, and the client goes after a little of it
  ASSERT_EQ(ReadUpTo(fd, 100).size(), 100u);
  close(fd);  // no reset: a client ended by force
  // The emulator is the server thread's until the hang-up has been dealt with, and then left alone
  // until the next open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server_->HangUps() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server_->HangUps(), 1);
  EXPECT_FALSE(emulator_->Scanning());
  // A client that opens the line as it is, without throwing away what waits there.
  fd = open(server_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadUpTo(fd, 1, 200), "") << "nothing of the old page waits on the line";
  EXPECT_EQ(Ask(fd, kEsc + "*s4E", kDateReply), kDateReply);
  close(fd);
}

TEST_F(ScannerPty, ASlowDeviceTakesAResetBetweenItsLines) {
  EmulatorOptions options;
  options.faults.lineDelay = std::chrono::milliseconds(200);
  Start(options);
  int fd = OpenRaw(server_->SlavePath());
  ASSERT_GE(fd, 0);
  WriteAll(fd, kEsc + "*a4T" + kEsc + "*f0S");  // lines of 612 bytes, one each 200 ms
  ASSERT_EQ(ReadUpTo(fd, 612).size(), 612u);
  // The reset comes with the next line waiting unread; the device has taken it once that is gone.
  // Only then the question, so that the line under way is all that can come before its answer.
  ASSERT_TRUE(fakes::WaitFor([fd] { return fakes::Queued(fd) > 0; }));
  WriteAll(fd, kEsc + "E");
  ASSERT_TRUE(fakes::WaitFor([fd] { return fakes::Queued(fd) == 0; })) << fakes::Queued(fd);
  // At most the line under way arrives before the answer; rendering a bufferful first would take seconds.
  const std::string model = kEsc + "*s3d5W9195A";
  WriteAll(fd, kEsc + "*s3E");
  std::string got = ReadUpTo(fd, 612 + model.size(), 1000);
  EXPECT_EQ(got.substr(got.size() >= model.size() ? got.size() - model.size() : 0), model) << got.size();
  close(fd);
}

TEST_F(ScannerPty, LinkPointsAtTheDeviceWhileServing) {
  const auto dir = std::filesystem::temp_directory_path() / ("doz-pty-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto link = dir / "scanner";
  Start({}, link.string());
  EXPECT_EQ(std::filesystem::read_symlink(link), server_->SlavePath());
  int fd = OpenRaw(link.string());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Ask(fd, kEsc + "*s4E", kDateReply), kDateReply);
  close(fd);
  TearDown();
  server_.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST_F(ScannerPty, HangUpEndsTheServerAfterTheLastLine) {
  EmulatorOptions options;
  options.faults.hangUpAfterLines = 1;
  Start(options);
  int fd = OpenRaw(server_->SlavePath());
  ASSERT_GE(fd, 0);
  WriteAll(fd, kEsc + "*a100R" + kEsc + "*a720P" + kEsc + "*a4T" + kEsc + "*f0S");
  // The line waits in the terminal until it is read, even though the device has gone: the server
  // keeps serving while it is there.
  ASSERT_TRUE(fakes::WaitFor([fd] { return fakes::Queued(fd) >= 100; })) << fakes::Queued(fd);
  EXPECT_NE(done_.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(ReadUpTo(fd, 100).size(), 100u);
  EXPECT_EQ(AwaitEnd(), "hung up");
  close(fd);
}

TEST(ScannerPtyLink, RefusesToReplaceAFileOrALinkToOne) {
  const auto dir = std::filesystem::temp_directory_path() / ("doz-pty-file-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "precious";
  std::ofstream(path) << "keep me";
  const auto link = dir / "to-precious";
  std::filesystem::create_symlink(path, link);
  for (const auto& given : {path, link}) {
    SCOPED_TRACE(given);
    EXPECT_THROW(PtyServer{given.string()}, std::runtime_error);
    std::ifstream in(given);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
  }
  EXPECT_EQ(std::filesystem::read_symlink(link), path);
  std::filesystem::remove_all(dir);
}

TEST(ScannerPtyLink, ReplacesALinkLeftToAGoneTerminal) {
  const auto dir = std::filesystem::temp_directory_path() / ("doz-pty-stale-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto link = dir / "scanner";
  std::filesystem::create_symlink("/dev/pts/no-such-terminal", link);
  {
    PtyServer server(link.string());
    EXPECT_EQ(std::filesystem::read_symlink(link), server.SlavePath());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace scanner
