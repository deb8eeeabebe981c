#include "host/files/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "host/files/atomic_file.h"
#include "host/files/file_lock.h"

namespace host {
namespace {

using nlohmann::json;

constexpr long long kFormatVersion = 1;

// A newer version may have changed what a key holds: what does not fit is passed over there,
// while in a file of this version it makes the file unreadable.
std::map<std::string, std::string> ReadTextMap(const json& document, const char* key, bool lenient) {
  std::map<std::string, std::string> out;
  if (!document.contains(key)) return out;
  const json& map = document.at(key);
  if (!map.is_object()) {
    if (lenient) return out;
    throw std::runtime_error(std::string("\"") + key + "\" is not an object");
  }
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().is_string()) {
      if (lenient) continue;
      throw std::runtime_error(std::string("an entry of \"") + key + "\" is not text");
    }
    out[it.key()] = it.value().get<std::string>();
  }
  return out;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
  return buffer;
}

std::string Megabytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
  return text;
}

}  // namespace

struct SettingsStore::ReadResult {
  enum class State { kMissing, kSound, kNewer, kUnreadable, kTooLarge, kNotAFile, kCannotOpen };
  State state = State::kMissing;
  StoredSettings settings;
  json document = json::object();  // the whole file as read, keys this version does not know included
  long long version = kFormatVersion;
  std::string problem;  // kUnreadable, kCannotOpen: why
  std::uintmax_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

std::string SettingsStore::DefaultPath() {
  // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return (std::filesystem::path(xdg) / "dozscan" / "settings.json").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return (std::filesystem::path(home) / ".config" / "dozscan" / "settings.json").string();
  }
  return {};
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

void SettingsStore::Warn(const std::string& text) {
  if (warn_) {
    warn_(text);
  } else {
    std::cerr << "dozscan: " << text << "\n";
  }
}

// Beside the file behind any link, so every name for one file shares one lock.
std::string SettingsStore::LockPath() const { return FollowLinks(path_) + ".lock"; }

SettingsStore::ReadResult SettingsStore::Read() const {
  using State = ReadResult::State;
  ReadResult result;
  if (path_.empty()) return result;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only a file that is not there is no settings; one that is there but cannot be opened holds
    // what the user stored, and must not be taken for missing and written over.
    if (errno != ENOENT) {
      result.state = State::kCannotOpen;
      result.problem = std::strerror(errno);
    }
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    result.state = State::kNotAFile;
    return result;
  }
  result.size = std::uintmax_t(status.st_size);
  result.device = status.st_dev;
  result.inode = status.st_ino;
  std::string text;
  if (result.size <= kMaxFileBytes) {
    // Reads on past the size it had, up to one byte over the limit, so a file that grew meanwhile
    // is still caught.
    const std::size_t limit = std::size_t(kMaxFileBytes) + 1;
    text.resize(std::min(std::size_t(result.size) + 1, limit));
    std::size_t got = 0;
    for (;;) {
      if (got == text.size()) {
        if (text.size() == limit) break;
        text.resize(std::min(text.size() * 2, limit));
      }
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::size_t(n);
    }
    text.resize(got);
    result.size = std::max<std::uintmax_t>(result.size, got);
  }
  ::close(fd);
  if (result.size > kMaxFileBytes) {
    result.state = State::kTooLarge;
    return result;
  }
  try {
    json document = json::parse(text);  // throws on malformed input
    if (!document.is_object()) throw std::runtime_error("not a JSON object");
    if (document.contains("version")) {
      const json& version = document.at("version");
      if (!version.is_number_integer() || version.get<long long>() < 1) {
        throw std::runtime_error("\"version\" is not a whole number from 1");
      }
      result.version = version.get<long long>();
    }
    const bool lenient = result.version > kFormatVersion;
    if (document.contains("configuration")) {
      const json& value = document.at("configuration");
      if (value.is_string()) {
        result.settings.configuration = value.get<std::string>();
      } else if (!lenient) {
        throw std::runtime_error("\"configuration\" is not text");
      }
    }
    result.settings.setups = ReadTextMap(document, "setups", lenient);
    result.settings.parameterSets = ReadTextMap(document, "parameterSets", lenient);
    // An entry that does not fit costs its set's processing only, never the stored sets.
    result.settings.pageProcessing = ReadTextMap(document, "pageProcessing", true);
    result.document = std::move(document);
    result.state = lenient ? State::kNewer : State::kSound;
  } catch (const std::exception& error) {
    result.state = State::kUnreadable;
    result.problem = error.what();
  }
  return result;
}

void SettingsStore::SetAside(const ReadResult& read) {
  using State = ReadResult::State;
  const std::string why = read.state == State::kTooLarge ? "is " + Megabytes(read.size) + ", larger than the " +
                                                               Megabytes(kMaxFileBytes) + " a settings file may be"
                                                         : "is unreadable (" + read.problem + ")";
  // Never overwrite what the user had: keep it under a new name for a person to look at. The file
  // behind a link moves, so the link then leads to the fresh file.
  std::error_code ec;
  std::string file = FollowLinks(path_);
  if (const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec); !ec)
    file = canonical.string();
  const std::string kind = read.state == State::kTooLarge ? ".too-large-" : ".corrupt-";
  std::string aside = file + kind + Timestamp();
  for (int n = 1; std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found; ++n) {
    aside = file + kind + Timestamp() + "-" + std::to_string(n);
  }
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    Warn("settings file " + path_ + " " + why + " and could not be set aside: " + ec.message());
    return;
  }
  setAside_ = aside;
  Warn("settings file " + path_ + " " + why + "; kept it as " + aside + " and started afresh");
}

StoredSettings SettingsStore::Settle(const ReadResult& read) {
  using State = ReadResult::State;
  switch (read.state) {
    case State::kMissing:
    case State::kNotAFile:
      return {};
    case State::kCannotOpen:
      if (!warnedCannotOpen_) {
        warnedCannotOpen_ = true;
        Warn("settings file " + path_ + " cannot be read (" + read.problem + "); its settings are not used");
      }
      return {};
    case State::kSound:
      return read.settings;
    case State::kNewer:
      if (!warnedNewer_) {
        warnedNewer_ = true;
        Warn("settings file " + path_ + " is of version " + std::to_string(read.version) +
             ", newer than this dozscan knows (" + std::to_string(kFormatVersion) +
             "): it is read as far as it is understood and left unchanged");
      }
      return read.settings;
    case State::kUnreadable:
    case State::kTooLarge:
      SetAside(read);
      return {};
  }
  return {};
}

StoredSettings SettingsStore::Load() {
  using State = ReadResult::State;
  ReadResult read = Read();
  if (read.state != State::kUnreadable && read.state != State::kTooLarge) return Settle(read);
  // Setting the file aside changes it: judge it again under the lock, so a sound file that another
  // run wrote meanwhile is not the one moved.
  try {
    FileLock lock(LockPath(), FileLock::kDefaultWait, [this](const std::string& text) { Warn(text); });
    return Settle(Read());
  } catch (const std::exception& error) {
    Warn("settings file " + path_ + " cannot be used and was left as it is: " + error.what());
    return {};
  }
}

bool SettingsStore::Update(const std::function<void(StoredSettings&)>& change) {
  using State = ReadResult::State;
  if (path_.empty()) {
    Warn("no place to keep settings (set HOME or XDG_CONFIG_HOME)");
    return false;
  }
  try {
    // What the file says already needs no lock (every scan stores the configuration, mostly the one
    // it started with): a run that holds the lock and does not go on costs the others nothing then.
    if (const ReadResult now = Read(); now.state == State::kSound) {
      StoredSettings changed = now.settings;
      change(changed);
      if (changed.configuration == now.settings.configuration && changed.setups == now.settings.setups &&
          changed.parameterSets == now.settings.parameterSets &&
          changed.pageProcessing == now.settings.pageProcessing && now.document.contains("version") &&
          now.version == kFormatVersion) {
        return true;
      }
    }
    const std::filesystem::path dir = std::filesystem::path(FollowLinks(path_)).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir);
    FileLock lock(LockPath(), FileLock::kDefaultWait, [this](const std::string& text) { Warn(text); });
    const ReadResult read = Read();
    if (read.state == State::kNotAFile) {
      Warn("settings not saved: " + path_ + " is not a regular file");
      return false;
    }
    if (read.state == State::kCannotOpen) {
      Warn("settings not saved: " + path_ + " cannot be read (" + read.problem + "), so it was left as it is");
      return false;
    }
    StoredSettings settings = Settle(read);
    if (read.state == State::kNewer) return false;
    change(settings);
    json document = read.state == State::kSound ? read.document : json::object();
    document["version"] = kFormatVersion;
    if (settings.configuration) {
      document["configuration"] = *settings.configuration;
    } else {
      document.erase("configuration");
    }
    document["setups"] = settings.setups;
    document["parameterSets"] = settings.parameterSets;
    if (settings.pageProcessing.empty()) {
      document.erase("pageProcessing");
    } else {
      document["pageProcessing"] = settings.pageProcessing;
    }
    // The file says so already: writing it again would cost a sync for nothing (every scan stores
    // the configuration, mostly the one it was started with).
    if (read.state == State::kSound && document == read.document) return true;
    const std::string text = document.dump(2) + "\n";
    AtomicFile file(path_);
    if (std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size()) {
      throw WriteError(path_, std::strerror(errno));
    }
    file.Commit();
    return true;
  } catch (const std::exception& error) {
    Warn(std::string("settings not saved: ") + error.what());
    return false;
  }
}

std::optional<std::string> SettingsStore::ReadSetup(const std::string& model) {
  StoredSettings settings = Load();
  auto it = settings.setups.find(model);
  if (it == settings.setups.end()) return std::nullopt;
  return it->second;
}

void SettingsStore::WriteSetup(const std::string& model, const std::string& text) {
  Update([&](StoredSettings& s) { s.setups[model] = text; });
}

void SettingsStore::WriteConfiguration(const std::string& configuration) {
  Update([&](StoredSettings& s) { s.configuration = configuration; });
}

std::vector<std::string> SettingsStore::ParameterSetNames() {
  std::vector<std::string> names;
  for (const auto& [name, value] : Load().parameterSets) names.push_back(name);
  return names;
}

std::optional<std::string> SettingsStore::ReadParameterSet(const std::string& name) {
  StoredSettings settings = Load();
  auto it = settings.parameterSets.find(name);
  if (it == settings.parameterSets.end()) return std::nullopt;
  return it->second;
}

bool SettingsStore::WriteParameterSet(const std::string& name, const std::string& configuration,
                                      const std::optional<std::string>& processing) {
  return Update([&](StoredSettings& s) {
    s.parameterSets[name] = configuration;
    if (!processing) return;
    if (processing->empty()) {
      s.pageProcessing.erase(name);
    } else {
      s.pageProcessing[name] = *processing;
    }
  });
}

std::optional<std::string> SettingsStore::ReadParameterSetProcessing(const std::string& name) {
  StoredSettings settings = Load();
  if (!settings.parameterSets.contains(name)) return std::nullopt;
  auto it = settings.pageProcessing.find(name);
  if (it == settings.pageProcessing.end()) return std::nullopt;
  return it->second;
}

bool SettingsStore::RemoveParameterSet(const std::string& name) {
  bool removed = false;
  // A set counts as removed only once the file without it is written.
  const bool written = Update([&](StoredSettings& s) {
    removed = s.parameterSets.erase(name) > 0;
    s.pageProcessing.erase(name);
  });
  return removed && written;
}

}  // namespace host
