#include "host/files/numbered_files.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace host {
namespace {

// Claims are counted across every series, so a claim tells one file from any other written.
std::atomic<std::uint64_t> gClaims{0};

std::int64_t ModifiedNs(const struct stat& status) {
  return std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

}  // namespace

NumberedFiles::NumberedFiles(std::filesystem::path directory, std::string prefix, std::string suffix, int digits)
    : directory_(std::move(directory)), prefix_(std::move(prefix)), suffix_(std::move(suffix)), digits_(digits) {
  last_ = 1;
  for (int i = 0; i < digits_; ++i) last_ *= 10;
  --last_;
}

std::string NumberedFiles::NameOf(int number) const {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", digits_, number);
  return prefix_ + digits + suffix_;
}

std::optional<std::string> NumberedFiles::Candidate(int attempt) {
  // Each try starts after the last one, so a name another writer took just now is passed by; the
  // first try of a file starts again from 1, so a number whose file was removed is used again.
  int number = attempt == 0 ? 1 : candidate_ + 1;
  for (; number <= last_; ++number) {
    struct stat status {};
    const std::string path = (directory_ / NameOf(number)).string();
    if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
      candidate_ = number;
      return path;
    }
  }
  return std::nullopt;
}

std::string NumberedFiles::SeriesName() const {
  return (directory_ / (prefix_ + std::string(std::size_t(digits_), 'N') + suffix_)).string();
}

void NumberedFiles::Claimed(const std::string& path, dev_t device, ino_t inode) {
  std::lock_guard lock(mutex_);
  std::string name = std::filesystem::path(path).filename().string();
  // The name was free to be claimed, so a file written under it before is gone: its record could
  // only pass for the new file's, should the new one have the old inode.
  std::erase_if(written_, [&name](const Record& record) { return record.name == name; });
  // The file was written, synced and closed before it took the name, so what it holds now is what
  // it keeps; a rename leaves its modification time alone.
  Record record{std::move(name), device, inode, std::nullopt, 0, ++gClaims};
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == device &&
      status.st_ino == inode) {
    record.size = status.st_size;
    record.modifiedNs = ModifiedNs(status);
  }
  written_.push_back(std::move(record));
}

bool NumberedFiles::StillOurs(const Record& record) const {
  struct stat status {};
  const std::string path = (directory_ / record.name).string();
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == record.device &&
         status.st_ino == record.inode && record.size == status.st_size && record.modifiedNs == ModifiedNs(status);
}

std::vector<NumberedFiles::WrittenFile> NumberedFiles::WrittenFiles() const {
  std::lock_guard lock(mutex_);
  std::vector<WrittenFile> files;
  for (const Record& record : written_) {
    if (StillOurs(record)) files.push_back(WrittenFile{record.name, directory_ / record.name, record.claim});
  }
  return files;
}

std::vector<std::string> NumberedFiles::Written() const {
  std::vector<std::string> names;
  for (WrittenFile& file : WrittenFiles()) names.push_back(std::move(file.name));
  return names;
}

std::optional<std::filesystem::path> NumberedFiles::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const Record& record : written_) {
    if (record.name == name && StillOurs(record)) return directory_ / record.name;
  }
  return std::nullopt;
}

bool NumberedFiles::IsWritten(std::string_view name, dev_t device, ino_t inode) const {
  std::lock_guard lock(mutex_);
  for (const Record& record : written_) {
    if (record.name == name && record.device == device && record.inode == inode) return StillOurs(record);
  }
  return false;
}

}  // namespace host
