// The passphrase that lets a browser beyond loopback sign in. Only a memory-hard hash of it
// (Argon2id) is kept, in a file of the settings folder that only the user may read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app::ui {

// settings folder/ui-passphrase
std::filesystem::path PassphrasePath();

// Why a new passphrase will not do (empty, too short, too long, a line break in it), or nothing.
std::optional<std::string> PassphraseProblem(std::string_view passphrase);

class PassphraseHash {
 public:
  // Hashes with a fresh salt. Throws std::runtime_error when the hash cannot be computed.
  static PassphraseHash Of(std::string_view passphrase);
  // The hash stored at `path`; nothing when there is no file. Throws std::runtime_error when the
  // file cannot be read, may be read by others or holds no hash this version understands.
  static std::optional<PassphraseHash> Load(const std::filesystem::path& path);

  void Store(const std::filesystem::path& path) const;  // throws std::runtime_error
  // Takes about a tenth of a second and 64 MiB on purpose; callers take one at a time.
  bool Matches(std::string_view passphrase) const;
  const std::string& text() const { return text_; }

 private:
  explicit PassphraseHash(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace app::ui
