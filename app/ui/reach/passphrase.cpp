/*
 * Checks, hashes, stores and verifies the sign-in passphrase with libsodium's Argon2id.
 * PassphraseProblem is a separate step: Of hashes whatever it is given, so a new passphrase has to
 * pass that check first. The stored text carries its own salt and cost settings, which is why
 * Matches needs nothing but that text.
 */
#include "app/ui/reach/passphrase.h"

#include <sodium.h>

#include <stdexcept>

#include "app/ui/reach/private_file.h"

namespace app::ui {
namespace {

constexpr std::size_t kMinLength = 8;
constexpr std::size_t kMaxLength = 1024;
constexpr std::string_view kPrefix = "$argon2id$";

// sodium_init returns 1 when it has already run, so only a negative result is a failure and
// calling this again does no harm.
void StartSodium() {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library would not start");
}

}  // namespace

std::filesystem::path PassphrasePath() {
  // Without a settings folder the path stays empty instead of becoming a bare file name in the
  // working directory.
  const std::filesystem::path folder = SettingsFolder();
  return folder.empty() ? std::filesystem::path() : folder / "ui-passphrase";
}

std::optional<std::string> PassphraseProblem(std::string_view passphrase) {
  if (passphrase.empty()) return "the passphrase is empty";
  if (passphrase.size() < kMinLength)
    return "the passphrase is shorter than " + std::to_string(kMinLength) + " characters";
  if (passphrase.size() > kMaxLength) return "the passphrase is longer than " + std::to_string(kMaxLength) + " bytes";
  if (passphrase.find_first_of("\r\n") != std::string_view::npos) return "the passphrase holds a line break";
  return std::nullopt;
}

PassphraseHash PassphraseHash::Of(std::string_view passphrase) {
  StartSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, passphrase.data(), passphrase.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("not enough memory to hash the passphrase");
  }
  return PassphraseHash(out);
}

std::optional<PassphraseHash> PassphraseHash::Load(const std::filesystem::path& path) {
  std::optional<std::string> text = ReadPrivateFile(path);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  // crypto_pwhash_STRBYTES counts the terminating zero, so a valid text is at least one character
  // shorter.
  if (!text->starts_with(kPrefix) || text->size() >= crypto_pwhash_STRBYTES) {
    throw std::runtime_error(path.string() +
                             " holds no passphrase hash that dozscan understands; set the passphrase "
                             "again with dozscan ui --set-passphrase");
  }
  return PassphraseHash(std::move(*text));
}

void PassphraseHash::Store(const std::filesystem::path& path) const { WritePrivateFile(path, text_ + "\n"); }

bool PassphraseHash::Matches(std::string_view passphrase) const {
  StartSodium();
  // Over-long input is turned away before the costly hash; PassphraseProblem accepts nothing
  // longer for a new passphrase.
  if (passphrase.size() > kMaxLength) return false;
  return crypto_pwhash_str_verify(text_.c_str(), passphrase.data(), passphrase.size()) == 0;
}

}  // namespace app::ui
