// What a test changes of its process for one case: an environment variable, the configuration
// folder, the working folder. Each is put back as it was when the case ends, so no case sees what
// another set and no run touches the user's own settings.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace fakes {

// Sets (or, with nullopt, unsets) one variable until it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* before = std::getenv(name_.c_str())) before_ = before;
    Set(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Set(before_); }

  void Set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// dozscan's settings folder ($XDG_CONFIG_HOME/dozscan) under `home` for as long as it lives.
class ScopedConfigHome : public ScopedEnv {
 public:
  explicit ScopedConfigHome(const std::filesystem::path& home) : ScopedEnv("XDG_CONFIG_HOME", home.string()) {}
};

// The working folder, for commands that write relative names.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
  ~ScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
  }

 private:
  std::filesystem::path before_;
};

}  // namespace fakes
