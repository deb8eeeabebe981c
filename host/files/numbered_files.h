// A series of numbered files in one directory (scan-0001.png, scan-0002.png, ...) for writers that
// must never replace anything: a finished file takes the first number free at that moment with a
// rename that refuses to replace, so a name that appeared meanwhile (another program's scan, a
// link) is skipped. The series remembers what it wrote by device and inode, and by the size and
// modification time the finished file had, and lists only those files that are still the same
// regular file in the same version: a file system hands a freed inode out again at once, so a file
// put under the name of a removed scan can have its inode.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/output_target.h"

namespace host {

class NumberedFiles final : public NameClaim {
 public:
  // Names are `prefix`, the number with `digits` digits, `suffix`: at most 10^digits - 1 of them.
  NumberedFiles(std::filesystem::path directory, std::string prefix, std::string suffix, int digits = 4);

  std::optional<std::string> Candidate(int attempt) override;
  void Claimed(const std::string& path, dev_t device, ino_t inode) override;
  std::string SeriesName() const override;

  // Names (no directory) of the files written through this series that are still the same
  // regular file, oldest first. Any thread.
  std::vector<std::string> Written() const;
  // The path of `name` when it is one of Written(). Any thread.
  std::optional<std::filesystem::path> Find(std::string_view name) const;
  // Whether the file of `device` and `inode` (one opened by the path Find gave) is the one written
  // under `name`, still there under that name: a name swapped between Find and the open serves
  // nothing. Any thread.
  bool IsWritten(std::string_view name, dev_t device, ino_t inode) const;
  // Written(), each with its path and the claim that wrote it (unique in the process): a name taken again
  // after its file was removed is a new claim, even when the new file got the removed one's inode,
  // as file systems hand freed inodes out again at once. Any thread.
  struct WrittenFile {
    std::string name;
    std::filesystem::path path;
    std::uint64_t claim;
  };
  std::vector<WrittenFile> WrittenFiles() const;

 private:
  struct Record {
    std::string name;
    dev_t device;
    ino_t inode;
    // The finished file's, as it stood under its name when claimed; unknown (never ours) when
    // something else stood there by then.
    std::optional<off_t> size;
    std::int64_t modifiedNs = 0;
    std::uint64_t claim;
  };
  std::string NameOf(int number) const;
  bool StillOurs(const Record& record) const;

  std::filesystem::path directory_;
  std::string prefix_;
  std::string suffix_;
  int digits_;
  int last_;
  int candidate_ = 0;  // the number the last Candidate gave
  mutable std::mutex mutex_;
  std::vector<Record> written_;
};

}  // namespace host
