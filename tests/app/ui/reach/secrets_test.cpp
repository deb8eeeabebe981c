// What dozscan keeps in the settings folder to serve beyond loopback: the certificate made once and
// its key, and the passphrase's hash; each readable by the user only, none ever replaced behind the
// user's back.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ui/reach/passphrase.h"
#include "app/ui/reach/private_file.h"
#include "app/ui/reach/tls_identity.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder below a temporary parent named after the process, so parallel test
// processes don't share files. The parent is removed before and after, which also clears the
// sibling folders some tests make in it. The folder itself is not created here: the code under
// test has to do that, with the right mode.
class SecretsTest : public ::testing::Test {
 protected:
  SecretsTest() : folder_(fs::temp_directory_path() / ("dozscan-secrets-" + std::to_string(getpid())) / "dozscan") {
    fs::remove_all(folder_.parent_path());
  }
  ~SecretsTest() override { fs::remove_all(folder_.parent_path()); }

  static unsigned ModeOf(const fs::path& path) {
    // The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
    struct stat facts {};
    EXPECT_EQ(stat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 0777;
  }
  static std::string Read(const fs::path& path) {
    // A file that can't be opened reads as an empty string, with no error of its own.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // What an independent tool says the fingerprint is.
  static std::string OpensslFingerprint(const fs::path& certificate) {
    // The quotes keep a temporary path with spaces in one piece when the shell splits the command.
    const std::string command = "openssl x509 -noout -fingerprint -sha256 -in '" + certificate.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::array<char, 256> line{};
    // One line is enough for a fingerprint. A pipe that didn't open or printed nothing gives an
    // empty string, which then fails the comparison in the caller.
    std::string text = pipe && std::fgets(line.data(), line.size(), pipe) ? line.data() : "";
    if (pipe) pclose(pipe);
    // The tool prints a label, an equals sign and then the fingerprint, and only the part after
    // the sign is compared.
    const auto equals = text.find('=');
    text = equals == std::string::npos ? text : text.substr(equals + 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  fs::path folder_;
};

TEST_F(SecretsTest, MakesTheCertificateOnceWithAPrivateKeyAndKeepsIt) {
  const TlsIdentity made = TlsIdentity::Generated(folder_, {"scanner", "scanner.local"}, {"127.0.0.2"});
  EXPECT_TRUE(made.madeNow());
  EXPECT_EQ(ModeOf(folder_), 0700u);
  EXPECT_EQ(ModeOf(folder_ / "ui-key.pem"), 0600u);
  EXPECT_EQ(made.fingerprint(), OpensslFingerprint(folder_ / "ui-certificate.pem"));
  // A SHA-256 digest has 32 bytes, each shown as two hex digits with a colon between neighbours:
  // 32 * 3 - 1 = 95 characters.
  EXPECT_EQ(made.fingerprint().size(), 32u * 3 - 1);

  const std::string key = Read(folder_ / "ui-key.pem");
  // The names differ from the first call on purpose: a pair that is already there is kept as it
  // is, even when other names are asked for.
  const TlsIdentity again = TlsIdentity::Generated(folder_, {"other"}, {});
  EXPECT_FALSE(again.madeNow());
  EXPECT_EQ(again.fingerprint(), made.fingerprint());
  EXPECT_EQ(Read(folder_ / "ui-key.pem"), key);
  // No temporary file is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(SecretsTest, MakesANewCertificateOnceTheKeptOneHasExpired) {
  // The pair is written by hand below, and fopen does not create missing folders.
  fs::create_directories(folder_);
  const fs::path key = folder_ / "ui-key.pem";
  const fs::path certificate = folder_ / "ui-certificate.pem";
  // A pair whose certificate ended yesterday.
  {
    EVP_PKEY* pair = EVP_EC_gen("P-256");
    X509* made = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(made, 2);
    // Both offsets are seconds from now, and 86400 is one day: the certificate is valid from two
    // days ago until one day ago.
    X509_gmtime_adj(X509_getm_notBefore(made), -2 * 86400);
    X509_gmtime_adj(X509_getm_notAfter(made), -86400);
    X509_set_pubkey(made, pair);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(made), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("old"), -1, -1, 0);
    // With the issuer equal to the subject and the pair's own key signing, the certificate is
    // self-signed. Signing comes last because the signature covers the fields set before it.
    X509_set_issuer_name(made, X509_get_subject_name(made));
    ASSERT_GT(X509_sign(made, pair, EVP_sha256()), 0);
    std::FILE* file = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(file, pair, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    file = std::fopen(certificate.c_str(), "w");
    PEM_write_X509(file, made);
    std::fclose(file);
    X509_free(made);
    EVP_PKEY_free(pair);
  }
  // fopen leaves the mode to the umask, which often lets others read the file. Such a key is
  // refused, and the test would then stop at the permissions and not reach the expiry.
  chmod(key.c_str(), 0600);
  // This has to be read before the next call, which puts the new certificate at the same path.
  const std::string old = OpensslFingerprint(certificate);
  const TlsIdentity renewed = TlsIdentity::Generated(folder_, {"scanner"}, {});
  EXPECT_TRUE(renewed.renewed());
  EXPECT_NE(renewed.fingerprint(), old);
  EXPECT_EQ(renewed.fingerprint(), OpensslFingerprint(certificate));
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_FALSE(TlsIdentity::Generated(folder_, {"scanner"}, {}).madeNow()) << "the new one is kept";
}

// The steps build on one another: the mode is put back before the key is removed, so that each
// refusal has just one cause.
TEST_F(SecretsTest, RefusesKeysOthersMayReadHalfPairsAndPairsThatDoNotBelongTogether) {
  TlsIdentity::Generated(folder_, {}, {});
  const std::string certificate = Read(folder_ / "ui-certificate.pem");
  chmod((folder_ / "ui-key.pem").c_str(), 0640);
  EXPECT_THROW(TlsIdentity::Generated(folder_, {}, {}), std::runtime_error);
  chmod((folder_ / "ui-key.pem").c_str(), 0600);

  fs::remove(folder_ / "ui-key.pem");
  EXPECT_THROW(TlsIdentity::Generated(folder_, {}, {}), std::runtime_error);
  EXPECT_EQ(Read(folder_ / "ui-certificate.pem"), certificate) << "the lone certificate was replaced";

  // A key of another pair beside this certificate.
  const fs::path elsewhere = folder_.parent_path() / "other";
  TlsIdentity::Generated(elsewhere, {}, {});
  fs::copy_file(elsewhere / "ui-key.pem", folder_ / "ui-key.pem");
  try {
    TlsIdentity::Generated(folder_, {}, {});
    ADD_FAILURE() << "a mismatched pair was taken";
  } catch (const std::runtime_error& error) {
    // The text is checked, not just the type, because a wrong mode or a missing half throws the
    // same exception type.
    EXPECT_NE(std::string(error.what()).find("does not belong"), std::string::npos) << error.what();
  }
  // Files named directly get the same pairing check. The same call accepts the other folder's
  // intact pair and refuses a key file given in place of the certificate.
  EXPECT_THROW(TlsIdentity::FromFiles(folder_ / "ui-certificate.pem", folder_ / "ui-key.pem"), std::runtime_error);
  EXPECT_NO_THROW(TlsIdentity::FromFiles(elsewhere / "ui-certificate.pem", elsewhere / "ui-key.pem"));
  EXPECT_THROW(TlsIdentity::FromFiles(elsewhere / "ui-key.pem", elsewhere / "ui-key.pem"), std::runtime_error);
}

// A key given with --tls-key is the user's own file: it is refused when others may read it (with the
// chmod that mends it), and no certificate or key file is read beyond a size a PEM file never has.
TEST_F(SecretsTest, RefusesKeysOpenToOthersDevicesAndHugeFilesGivenByTheUser) {
  const fs::path mine = folder_.parent_path() / "mine";
  TlsIdentity::Generated(mine, {}, {});
  const fs::path certificate = mine / "ui-certificate.pem", key = mine / "ui-key.pem";
  fs::create_directories(folder_.parent_path() / "big");
  const fs::path huge = folder_.parent_path() / "big" / "huge.pem";
  {
    std::ofstream file(huge);
    // A valid certificate comes first and 2 MiB of filler (2 << 20 = 2097152 bytes) after it, so
    // the size is the reason for the refusal and not the content.
    file << Read(certificate) << std::string(2u << 20, '#');
  }
  struct Case {
    const char* name;
    fs::path certificate, key;
    unsigned keyMode;
    const char* says;
  };
  const Case cases[] = {
      {"key read by the group", certificate, key, 0640, "chmod 600"},
      {"key read by others", certificate, key, 0604, "chmod 600"},
      {"key from a device", certificate, "/dev/zero", 0600, "not a regular file"},
      {"certificate from a device", "/dev/zero", key, 0600, "not a regular file"},
      {"huge certificate", huge, key, 0600, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is set anew for each case, since the previous one may have opened the key. Cases
    // about devices or size use 0600, so the permissions can't be what refuses them.
    chmod(key.c_str(), c.keyMode);
    try {
      TlsIdentity::FromFiles(c.certificate, c.key);
      ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
  // The same two files pass once the key is closed to others again, so the refusals above came
  // from the mode, the device or the size.
  chmod(key.c_str(), 0600);
  EXPECT_NO_THROW(TlsIdentity::FromFiles(certificate, key));
}

TEST_F(SecretsTest, RefusesASettingsFolderOthersMayChange) {
  // This write also creates the folder, which does not exist yet.
  WritePrivateFile(folder_ / "ui-passphrase", "x");
  chmod(folder_.c_str(), 0777);
  try {
    ReadPrivateFile(folder_ / "ui-passphrase");
    ADD_FAILURE() << "read from a folder anyone may change";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("chmod 700 " + folder_.string()), std::string::npos) << error.what();
  }
  EXPECT_THROW(WritePrivateFile(folder_ / "ui-passphrase", "y"), std::runtime_error);
  chmod(folder_.c_str(), 0700);
  // Reading back "x" shows two things: the refused write of "y" left the file alone, and restoring
  // the folder's mode is enough to use it again.
  EXPECT_EQ(ReadPrivateFile(folder_ / "ui-passphrase"), "x");
}

TEST_F(SecretsTest, KeepsOnlyTheHashOfThePassphraseAndKnowsItAgain) {
  const fs::path path = folder_ / "ui-passphrase";
  PassphraseHash::Of("correct horse battery").Store(path);
  EXPECT_EQ(ModeOf(path), 0600u);
  const std::string stored = Read(path);
  EXPECT_EQ(stored.find("correct horse"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;

  const auto loaded = PassphraseHash::Load(path);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Matches("correct horse battery"));
  // The near misses are one character short, one trailing space and one changed capital, so the
  // input must be neither trimmed nor folded before hashing.
  for (const char* wrong : {"", "correct horse batter", "correct horse battery ", "Correct horse battery"}) {
    EXPECT_FALSE(loaded->Matches(wrong)) << wrong;
  }
  // Hashing the same passphrase twice must give different texts, because each hash gets its own
  // salt. Hashes therefore can't be compared as text, and Matches is the way to check one.
  EXPECT_NE(PassphraseHash::Of("correct horse battery").text(), loaded->text()) << "no salt";

  // A missing file gives an empty result, while a file that exists but can't be used throws, so a
  // caller can tell "none set" from "broken".
  EXPECT_FALSE(PassphraseHash::Load(folder_ / "none"));
  // Written through WritePrivateFile, this file has an acceptable mode, which leaves its content
  // as the reason for the refusal.
  WritePrivateFile(folder_ / "plain", "correct horse battery\n");
  EXPECT_THROW(PassphraseHash::Load(folder_ / "plain"), std::runtime_error);
  chmod(path.c_str(), 0644);
  EXPECT_THROW(PassphraseHash::Load(path), std::runtime_error);
}

TEST_F(SecretsTest, JudgesNewPassphrases) {
  // A result that tests false means the passphrase is fit. The lower bound lies between "seven c"
  // with 7 characters and "eight ch" with 8; 1025 characters are too many, and a line break is
  // refused at a length that would otherwise do.
  EXPECT_FALSE(PassphraseProblem("eight ch"));
  for (const std::string& unfit :
       {std::string(), std::string("seven c"), std::string("line\nbreak here"), std::string(1025, 'x')}) {
    EXPECT_TRUE(PassphraseProblem(unfit)) << unfit.size();
  }
}

}  // namespace
}  // namespace app::ui
