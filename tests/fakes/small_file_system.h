// A file system of a few kilobytes for tests of a full disk: a tmpfs mounted on a fresh directory
// for as long as the object lives. Mounting needs root; Unavailable() then says why it is missing.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace fakes {

class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& at, std::size_t bytes) : at_(at) {
    if (::geteuid() != 0) {
      unavailable_ = "mounting a small file system needs root";
      return;
    }
    std::filesystem::create_directories(at_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      unavailable_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  // Empty when mounted.
  const std::string& Unavailable() const { return unavailable_; }
  std::string File(const std::string& name) const { return (at_ / name).string(); }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string unavailable_;
};

}  // namespace fakes
