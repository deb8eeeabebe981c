/*
 * Sets the passphrase for signing in, read as one line from a stream or typed twice at the
 * terminal with echo off, and stores its hash. SetPassphrase returns 0 only once the hash is
 * stored, else 1 with a message. AskHidden shares the saved terminal state with a signal handler
 * through globals, so only one prompt may run at a time.
 */
#include "app/ui/passphrase_prompt.h"

#include <signal.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/ui/reach/passphrase.h"

namespace app::ui {
namespace {

// The terminal as it was, for the handler that puts it back when Ctrl-C ends the prompt.
termios savedTerminal;
// Set only while savedTerminal holds valid settings, so the handler never applies an unfilled
// record.
volatile sig_atomic_t terminalChanged = 0;

// Raising the signal again under its default action lets the process end by that signal, as its
// parent expects. It is blocked while the handler runs, so it strikes on return.
void RestoreAndRaise(int signal) {
  if (terminalChanged) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void Wipe(std::string& secret) {
  // Overwriting must come before clear(), which only sets the length to zero and leaves the
  // characters in memory.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

// One line from the terminal with its echo off; nothing at end of input.
std::optional<std::string> AskHidden(const char* prompt, std::ostream& err) {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return std::nullopt;
  termios quiet = savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Still echoes the Enter key's newline, so later output starts on a fresh line.
  quiet.c_lflag |= ECHONL;
  struct sigaction restore {
  }, oldInt{}, oldTerm{}, oldQuit{};
  restore.sa_handler = RestoreAndRaise;
  sigemptyset(&restore.sa_mask);
  sigaction(SIGINT, &restore, &oldInt);
  sigaction(SIGTERM, &restore, &oldTerm);
  sigaction(SIGQUIT, &restore, &oldQuit);
  // Set before echo goes off: a signal between the two steps merely restores unchanged settings,
  // whereas the other order could leave the terminal silent.
  terminalChanged = 1;
  // Quiet first, then the prompt: what was typed before the prompt is dropped, what is typed after it
  // is kept, however the two race.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  err << prompt << std::flush;
  std::string line;
  bool ended = false;
  for (;;) {
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
      break;
    }
    if (c == '\n' || c == '\r') break;
    line.push_back(c);
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTerminal);
  terminalChanged = 0;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  // Only an end with nothing typed counts as no answer. A bare Enter returns an empty string, and
  // text cut off by end of input is returned as typed.
  if (ended && line.empty()) {
    err << "\n";
    return std::nullopt;
  }
  return line;
}

}  // namespace

int SetPassphrase(bool fromStdin, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::filesystem::path path = PassphrasePath();
  if (path.empty()) {
    err << "dozscan ui: no place to keep the passphrase (set HOME or XDG_CONFIG_HOME)\n";
    return 1;
  }
  std::string passphrase;
  if (fromStdin) {
    if (!std::getline(in, passphrase) && passphrase.empty()) {
      err << "dozscan ui: standard input ended before a passphrase; nothing was changed\n";
      return 1;
    }
    // A line ending in CR LF leaves its CR behind, which would otherwise become part of the
    // passphrase.
    if (!passphrase.empty() && passphrase.back() == '\r') passphrase.pop_back();
  } else {
    if (!isatty(STDIN_FILENO)) {
      err << "dozscan ui: standard input is not a terminal, so the passphrase cannot be asked for; give "
             "--passphrase-stdin to read it as one line of standard input\n";
      return 1;
    }
    std::optional<std::string> first = AskHidden("New passphrase for signing in from other machines: ", err);
    if (!first) {
      err << "dozscan ui: no passphrase was given; nothing was changed\n";
      return 1;
    }
    // Checked before the second prompt, so nobody retypes a passphrase that will be refused.
    if (auto problem = PassphraseProblem(*first)) {
      Wipe(*first);
      err << "dozscan ui: " << *problem << "; nothing was changed\n";
      return 1;
    }
    std::optional<std::string> second = AskHidden("The same passphrase again: ", err);
    // End of input at the second prompt counts as a mismatch.
    const bool same = second && *second == *first;
    if (second) Wipe(*second);
    if (!same) {
      Wipe(*first);
      err << "dozscan ui: the two passphrases differ; nothing was changed\n";
      return 1;
    }
    passphrase = std::move(*first);
  }
  // For standard input this is the only check; a typed passphrase passes it a second time.
  if (auto problem = PassphraseProblem(passphrase)) {
    Wipe(passphrase);
    err << "dozscan ui: " << *problem << "; nothing was changed\n";
    return 1;
  }
  try {
    const PassphraseHash hash = PassphraseHash::Of(passphrase);
    Wipe(passphrase);
    hash.Store(path);
  } catch (const std::exception& failure) {
    // Needed when hashing itself throws; after a failed Store the string is already empty and this
    // does nothing.
    Wipe(passphrase);
    err << "dozscan ui: " << failure.what() << "; nothing was changed\n";
    return 1;
  }
  out << "dozscan ui: the passphrase is set; only its hash is kept, in " << path.string() << "\n";
  err << "dozscan ui: a dozscan ui that is running takes it when it starts again; browsers signed in stay signed in "
         "until then\n";
  return 0;
}

}  // namespace app::ui
