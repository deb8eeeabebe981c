/*
 * Provides the server's TLS certificate and key and builds OpenSSL server contexts from them. The
 * pair is either read from files the user names or kept in a folder, where it is made on first use
 * and made anew once it has expired. Either way the key fits the first certificate and the chain
 * is not empty, which the fingerprint, the expiry text and the context rely on.
 */
#include "app/ui/reach/tls_identity.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/ui/reach/private_file.h"

namespace app::ui {
namespace {

constexpr const char* kCertificateFile = "ui-certificate.pem";
constexpr const char* kKeyFile = "ui-key.pem";
// Within what every browser accepts for a server certificate that a person trusts by hand.
constexpr long kValidDays = 825;

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// ERR_get_error takes the oldest entry off this thread's queue; the rest is thrown away so that a
// later failure does not report it.
std::string OpenSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// An encrypted key would make OpenSSL ask on the terminal; the server never waits for that.
int NoPassword(char*, int, int, void*) { return 0; }

// A certificate chain or a key in PEM form is a few kilobytes; a device or a huge file given by
// mistake must not be read until memory runs out.
constexpr std::size_t kMaxPemFile = 1 << 20;

// The whole of a regular file, when it is one of at most kMaxPemFile bytes. With `secret`, a file
// that others may read or write is refused with the command that mends it.
std::string ReadWhole(const std::filesystem::path& path, bool secret = false) {
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming
  // the controlling one, before fstat can refuse them. Symbolic links are followed, unlike in
  // ReadPrivateFile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    throw std::runtime_error(path.string() + " is not a regular file");
  }
  if (secret && (facts.st_mode & 077) != 0) {
    throw std::runtime_error("the key " + path.string() +
                             " may be read by other users; make it yours alone (chmod 600 " + path.string() +
                             ") and start again");
  }
  std::string content;
  std::array<char, 16384> piece;
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (got == 0) break;
    content.append(piece.data(), std::size_t(got));
    // The limit is checked on what was read and not on the reported size, so it holds for a file
    // that grows meanwhile; at most one piece of 16384 bytes is read beyond it.
    if (content.size() > kMaxPemFile)
      throw std::runtime_error(path.string() + " is too large for a certificate or key");
  }
  return content;
}

std::vector<Certificate> ParseCertificates(const std::string& pem, const std::string& where) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  std::vector<Certificate> chain;
  while (X509* one = PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr)) chain.emplace_back(one);
  // Running out of certificates ends the loop with an error in the queue, which is normal here and
  // must not be taken for the reason of a later failure.
  ERR_clear_error();
  if (chain.empty()) throw std::runtime_error(where + " holds no certificate in PEM form");
  return chain;
}

Key ParseKey(const std::string& pem, const std::string& where) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr));
  if (!key) {
    // With no password to offer, an encrypted key fails like a broken one. Both PEM forms of
    // encryption spell the word ENCRYPTED in their header, so the text tells which message fits.
    const bool encrypted = pem.find("ENCRYPTED") != std::string::npos;
    ERR_clear_error();
    throw std::runtime_error(where + (encrypted ? " is protected by a passphrase; dozscan needs the key without one"
                                                : " holds no private key in PEM form"));
  }
  return key;
}

std::string Fingerprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha256(), digest, &length);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  // A SHA-256 digest of 32 bytes gives 64 digits and 31 colons, 95 characters in all.
  for (unsigned int i = 0; i < length; ++i) {
    if (i) text.push_back(':');
    text.push_back(hex[digest[i] >> 4]);
    text.push_back(hex[digest[i] & 0xF]);
  }
  return text;
}

bool AddExtension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject are the same certificate because it signs itself. The subject key
  // identifier is hashed from the certificate's public key, so that key has to be set before the
  // extension is added.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

std::string ToPem(X509* certificate) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), certificate);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied out before the BIO is freed on
  // return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted, as ParseKey needs it; the mode of the
  // file has to protect it.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// A self-signed certificate for a server: an ECDSA P-256 key, valid from an hour ago (clocks of a
// house disagree a little) for kValidDays, for the names and addresses given.
std::pair<Certificate, Key> MakeCertificate(const std::vector<std::string>& names,
                                            const std::vector<std::string>& addresses) {
  Key key(EVP_EC_gen("P-256"));
  Certificate certificate(X509_new());
  if (!key || !certificate) throw std::runtime_error("cannot make a key: " + OpenSslReason());
  // Versions count from zero: 2 stands for X.509 v3, which the extensions below need.
  X509_set_version(certificate.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) throw std::runtime_error("no random numbers: " + OpenSslReason());
  serial[0] &= 0x7F;  // a positive number
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  // Both times count from now: 825 days are 71280000 seconds, which fits even a 32-bit long.
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidDays * 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const std::string common = "dozscan on " + (names.empty() ? std::string("this machine") : names.front());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("dozscan"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1,
                             0);
  // The issuer takes a copy of the name, so this comes after both entries are in; a self-signed
  // certificate names itself as its issuer.
  X509_set_issuer_name(certificate.get(), name);
  std::string alternatives;
  for (const std::string& n : names) alternatives += (alternatives.empty() ? "DNS:" : ",DNS:") + n;
  for (const std::string& a : addresses) alternatives += (alternatives.empty() ? "IP:" : ",IP:") + a;
  const bool extended = AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                        AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature") &&
                        AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth") &&
                        AddExtension(certificate.get(), NID_subject_key_identifier, "hash") &&
                        (alternatives.empty() || AddExtension(certificate.get(), NID_subject_alt_name, alternatives));
  // Signing comes last because the signature covers everything set above.
  if (!extended || X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("cannot make the certificate: " + OpenSslReason());
  }
  return {std::move(certificate), std::move(key)};
}

}  // namespace

// The chain starts with the server's own certificate, the one the key belongs to; the rest is sent
// along with it.
struct TlsIdentity::Parts {
  std::vector<Certificate> chain;
  Key key;
};

TlsIdentity::TlsIdentity(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  fingerprint_ = Fingerprint(parts_->chain.front().get());
}
TlsIdentity::TlsIdentity(TlsIdentity&&) noexcept = default;
TlsIdentity& TlsIdentity::operator=(TlsIdentity&&) noexcept = default;
TlsIdentity::~TlsIdentity() = default;

// The user's files are only read, and the expiry date is not looked at here; Generated checks it
// because it can replace its pair.
TlsIdentity TlsIdentity::FromFiles(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  auto parts = std::make_unique<Parts>();
  parts->chain = ParseCertificates(ReadWhole(certificate), certificate.string());
  parts->key = ParseKey(ReadWhole(key, true), key.string());
  if (X509_check_private_key(parts->chain.front().get(), parts->key.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("the key " + key.string() + " does not belong to the certificate " + certificate.string());
  }
  TlsIdentity identity(std::move(parts));
  identity.certificatePath_ = certificate;
  return identity;
}

// A pair that is there and has not expired is returned as it is; names and addresses count only
// when a new one is made. A missing pair and an expired one both lead to MakeCertificate, and
// renewed_ tells the second case from the first.
TlsIdentity TlsIdentity::Generated(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                   const std::vector<std::string>& addresses) {
  const std::filesystem::path certificatePath = folder / kCertificateFile;
  const std::filesystem::path keyPath = folder / kKeyFile;
  const std::optional<std::string> keyPem = ReadPrivateFile(keyPath);
  std::error_code error;
  const bool haveCertificate = std::filesystem::exists(certificatePath, error);
  if (keyPem.has_value() != haveCertificate) {
    throw std::runtime_error("of the certificate " + certificatePath.string() + " and its key " + keyPath.string() +
                             " only one is there; remove it, and dozscan makes a new pair");
  }
  bool renewed = false;
  if (keyPem) {
    auto parts = std::make_unique<Parts>();
    parts->chain = ParseCertificates(ReadWhole(certificatePath), certificatePath.string());
    parts->key = ParseKey(*keyPem, keyPath.string());
    if (X509_check_private_key(parts->chain.front().get(), parts->key.get()) != 1) {
      ERR_clear_error();
      throw std::runtime_error("the key " + keyPath.string() + " does not belong to the certificate " +
                               certificatePath.string() + "; remove both, and dozscan makes a new pair");
    }
    // The result is positive for a time still ahead and 0 when the date cannot be read, so such a
    // certificate is replaced like an expired one.
    if (X509_cmp_current_time(X509_get0_notAfter(parts->chain.front().get())) > 0) {
      TlsIdentity identity(std::move(parts));
      identity.certificatePath_ = certificatePath;
      return identity;
    }
    renewed = true;
  }
  auto [certificate, key] = MakeCertificate(names, addresses);
  // The key first: a certificate without its key is never left behind alone by this.
  WritePrivateFile(keyPath, ToPem(key.get()));
  WritePrivateFile(certificatePath, ToPem(certificate.get()));
  auto parts = std::make_unique<Parts>();
  // Moved only now, because both PEM texts above are made from these two.
  parts->chain.push_back(std::move(certificate));
  parts->key = std::move(key);
  TlsIdentity identity(std::move(parts));
  identity.certificatePath_ = certificatePath;
  identity.madeNow_ = true;
  identity.renewed_ = renewed;
  return identity;
}

std::string TlsIdentity::expires() const {
  Bio bio(BIO_new(BIO_s_mem()));
  ASN1_TIME_print(bio.get(), X509_get0_notAfter(parts_->chain.front().get()));
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The caller owns the context and frees it with SSL_CTX_free. OpenSSL takes its own references to
// the certificates and the key, so the context may outlive this object.
SSL_CTX* TlsIdentity::NewServerContext() const {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) throw std::runtime_error("cannot set up TLS: " + OpenSslReason());
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // TLS 1.2 only with forward secrecy and authenticated encryption, as every browser of today offers;
  // TLS 1.3 has nothing else.
  bool ok = SSL_CTX_set_cipher_list(context, "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL:!eNULL") == 1 &&
            SSL_CTX_use_certificate(context, parts_->chain.front().get()) == 1 &&
            SSL_CTX_use_PrivateKey(context, parts_->key.get()) == 1;
  // The server's own certificate is already in place, so this starts at 1. add1 takes a reference
  // of its own; add0 would take over the one held by the chain, and the certificate would be freed
  // twice.
  for (std::size_t i = 1; ok && i < parts_->chain.size(); ++i) {
    ok = SSL_CTX_add1_chain_cert(context, parts_->chain[i].get()) == 1;
  }
  if (!ok) {
    SSL_CTX_free(context);
    throw std::runtime_error("cannot set up TLS with the certificate: " + OpenSslReason());
  }
  return context;
}

// Takes the first certificate of the text, as TlsIdentity does for its own fingerprint, so the two
// can be compared. Throws when the text holds none.
std::string CertificateFingerprint(const std::string& pem) {
  return Fingerprint(ParseCertificates(pem, "the text").front().get());
}

}  // namespace app::ui
