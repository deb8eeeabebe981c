// `dozscan ui --set-passphrase` as a person runs it: on a real pseudo-terminal, answering its two
// questions, with nothing of the passphrase echoed; and the ways it changes nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace app::ui {
namespace {

namespace fs = std::filesystem;

// dozscan on a pseudo-terminal of its own, its settings in a folder of the test.
class Terminal {
 public:
  Terminal(const fs::path& config, std::vector<std::string> args) {
    // The child gets the slave side as stdin, stdout, stderr and controlling terminal, so control
    // bytes written to the master act on it as real keys would.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(DOZSCAN_BINARY)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(DOZSCAN_BINARY, argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffers this forked copy
      // shares with the test process, and Wait() then returns 127.
      _exit(127);
    }
  }
  ~Terminal() {
    // A test that leaves before Wait() still has its child killed and reaped here. After Wait()
    // the pid is no longer ours and may belong to another process, hence the flag.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  // Everything the terminal shows until `text` appears (or 10 s pass).
  std::string ReadUntil(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The search covers all output so far, not just what is new, so a text already shown returns
    // at once.
    while (seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd entry{master_, POLLIN, 0};
      // The short timeout lets the loop check its 10 s deadline even while the program prints
      // nothing.
      if (poll(&entry, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      // On Linux, reading the master fails once no process holds the slave side open, which is how
      // the end of the program shows.
      if (got <= 0) break;
      seen_.append(buffer, static_cast<std::size_t>(got));
    }
    return seen_;
  }
  void Type(const std::string& text) {
    EXPECT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int Wait() {
    // The text is one the program is not expected to print, so the loop runs until a read fails or
    // the time is up.
    ReadUntil("\x04never");  // drains what is left until the program ends
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    // A death by signal is told as a shell tells it: SIGINT is 2, so it gives 130.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& seen() const { return seen_; }
  // Whether the terminal echoes what is typed (on Linux the master reports its side's settings).
  bool Echoes() const {
    termios settings{};
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string seen_;
};

class SetPassphraseTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side apart; the removal clears what an
  // earlier process with the same id left.
  SetPassphraseTest() : config_(fs::temp_directory_path() / ("dozscan-setpass-" + std::to_string(getpid()))) {
    fs::remove_all(config_);
  }
  ~SetPassphraseTest() override { fs::remove_all(config_); }
  fs::path Stored() const { return config_ / "dozscan" / "ui-passphrase"; }
  std::string StoredText() const {
    std::ifstream file(Stored());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  fs::path config_;
};

TEST_F(SetPassphraseTest, AsksTwiceWithoutEchoAndKeepsOnlyTheHash) {
  Terminal terminal(config_, {"ui", "--set-passphrase"});
  // Keys wait for the question, because the terminal itself would echo any that arrive while its
  // echo is still on.
  terminal.ReadUntil("New passphrase");
  terminal.Type("kitchen table scanner\n");
  terminal.ReadUntil("again");
  terminal.Type("kitchen table scanner\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.seen();
  EXPECT_EQ(terminal.seen().find("kitchen"), std::string::npos) << "echoed: " << terminal.seen();
  EXPECT_NE(terminal.seen().find("the passphrase is set"), std::string::npos) << terminal.seen();
  struct stat facts {};
  ASSERT_EQ(stat(Stored().c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  EXPECT_EQ(StoredText().find("kitchen"), std::string::npos);
  // rfind from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(StoredText().rfind("$argon2id$", 0), 0u);
}

TEST_F(SetPassphraseTest, ChangesNothingWhenTheTwoDifferOrTheUserGivesUp) {
  {
    // A passphrase is stored first, so that each case below has a file it could wrongly change.
    Terminal first(config_, {"ui", "--set-passphrase"});
    first.ReadUntil("New passphrase");
    first.Type("kitchen table scanner\n");
    first.ReadUntil("again");
    first.Type("kitchen table scanner\n");
    ASSERT_EQ(first.Wait(), 0) << first.seen();
  }
  const std::string before = StoredText();
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const char* says;
  };
  // The first pair differs by a single extra "n"; "\x04" on an empty line is Ctrl-D, which the
  // terminal turns into end of input.
  const Case cases[] = {
      {"two that differ", {"garden shed scanner\n", "garden shed scannner\n"}, "differ"},
      {"a short one", {"short\n"}, "shorter than 8"},
      {"end of input", {"\x04"}, "no passphrase was given"},
  };
  for (const Case& c : cases) {
    Terminal terminal(config_, {"ui", "--set-passphrase"});
    terminal.ReadUntil("New passphrase");
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      // The first question was awaited above. A case with one entry never answers a second
      // question, so the program has to end after the first.
      if (i) terminal.ReadUntil("again");
      terminal.Type(c.keys[i]);
    }
    EXPECT_EQ(terminal.Wait(), 1) << c.what << ": " << terminal.seen();
    EXPECT_NE(terminal.seen().find(c.says), std::string::npos) << c.what << ": " << terminal.seen();
    EXPECT_NE(terminal.seen().find("nothing was changed"), std::string::npos) << c.what;
    EXPECT_EQ(StoredText(), before) << c.what;
  }
  // Ctrl-C at the prompt ends it with the terminal's echo back on and nothing changed.
  Terminal interrupted(config_, {"ui", "--set-passphrase"});
  interrupted.ReadUntil("New passphrase");
  // The terminal turns this byte into SIGINT for the program, as the real key would.
  interrupted.Type("\x03");
  EXPECT_EQ(interrupted.Wait(), 128 + SIGINT) << interrupted.seen();
  EXPECT_TRUE(interrupted.Echoes()) << "the terminal was left without its echo";
  EXPECT_EQ(StoredText(), before);
}

}  // namespace
}  // namespace app::ui
