/*
 * Keeps the settings in one JSON file and holds no copy of them in memory. Every read goes through
 * Load, which parses the whole file, and every change goes through Update, which loads, applies
 * the change and writes the whole file again. Parse rejects a file with any part of the wrong
 * type; Load then renames that file and carries on with empty settings.
 */
#include "host/settings_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "host/atomic_file.h"

namespace host {
namespace {

using nlohmann::json;

constexpr int kFormatVersion = 1;

// A missing key gives an empty map, but a value of the wrong type throws, which makes Load set the
// whole file aside.
std::map<std::string, std::string> ReadTextMap(const json& object, const char* key) {
  std::map<std::string, std::string> out;
  if (!object.contains(key)) return out;
  const json& map = object.at(key);
  if (!map.is_object()) throw std::runtime_error(std::string("\"") + key + "\" is not an object");
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().is_string()) throw std::runtime_error(std::string("an entry of \"") + key + "\" is not text");
    out[it.key()] = it.value().get<std::string>();
  }
  return out;
}

// Keys not named here are ignored. A new setting must be added both here and in Serialise, or the
// next Update drops it from the file.
StoredSettings Parse(const std::string& text) {
  const json document = json::parse(text);  // throws on malformed input
  if (!document.is_object()) throw std::runtime_error("not a JSON object");
  StoredSettings settings;
  if (document.contains("configuration")) {
    const json& value = document.at("configuration");
    if (!value.is_string()) throw std::runtime_error("\"configuration\" is not text");
    settings.configuration = value.get<std::string>();
  }
  settings.setups = ReadTextMap(document, "setups");
  settings.parameterSets = ReadTextMap(document, "parameterSets");
  return settings;
}

std::string Serialise(const StoredSettings& settings) {
  json document = json::object();
  document["version"] = kFormatVersion;
  // Left out when unset, so that Parse brings it back as unset and not as empty text.
  if (settings.configuration) document["configuration"] = *settings.configuration;
  document["setups"] = settings.setups;
  document["parameterSets"] = settings.parameterSets;
  // The dump throws on text that is not valid UTF-8; Update calls this inside its try block, so
  // that becomes a failed save with a warning.
  return document.dump(2) + "\n";
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
  return buffer;
}

}  // namespace

// An empty result means there is no place for the file: with such a path Load finds nothing and
// Update refuses to save.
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

StoredSettings SettingsStore::Load() {
  std::ifstream in(path_, std::ios::binary);
  // A file that cannot be opened gives empty settings without a warning, as on a first run.
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  try {
    return Parse(buffer.str());
  } catch (const std::exception& error) {
    // Never overwrite what the user had: keep it under a new name for a person to look at.
    std::string aside = path_ + ".corrupt-" + Timestamp();
    std::error_code ec;
    // The timestamp is only as fine as a second and a rename replaces an existing file, so a taken
    // name gets "-1", then "-2" and so on. If the check itself fails, exists returns false and the
    // loop ends.
    for (int n = 1; std::filesystem::exists(aside, ec); ++n)
      aside = path_ + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
    std::filesystem::rename(path_, aside, ec);
    // The rename clears ec when it succeeds, so an error left by the check above does not count
    // here.
    if (ec) {
      Warn("settings file " + path_ + " is unreadable (" + error.what() +
           ") and could not be set aside: " + ec.message());
    } else {
      setAside_ = aside;
      Warn("settings file " + path_ + " is unreadable (" + error.what() + "); kept it as " + aside +
           " and started afresh");
    }
    return {};
  }
}

// Returns true only after Commit has returned. The change runs outside the try block, so an
// exception it throws reaches the caller and nothing is written.
bool SettingsStore::Update(const std::function<void(StoredSettings&)>& change) {
  if (path_.empty()) {
    Warn("no place to keep settings (set HOME or XDG_CONFIG_HOME)");
    return false;
  }
  StoredSettings settings = Load();
  change(settings);
  try {
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    // A bare file name has an empty parent path, and there is no directory to create. Directories
    // that already exist are no error.
    if (!dir.empty()) {
      std::filesystem::create_directories(dir);
    }
    AtomicFile file(path_);
    const std::string text = Serialise(settings);
    // A short write throws before Commit is reached, and the caller gets false after a warning.
    if (std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size()) {
      throw std::runtime_error("cannot write " + file.TemporaryPath());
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

// Replaces any setup already kept for the model. The result of Update is not passed on, so a
// failed save shows only as a warning.
void SettingsStore::WriteSetup(const std::string& model, const std::string& text) {
  Update([&](StoredSettings& s) { s.setups[model] = text; });
}

void SettingsStore::WriteConfiguration(const std::string& configuration) {
  Update([&](StoredSettings& s) { s.configuration = configuration; });
}

std::vector<std::string> SettingsStore::ParameterSetNames() {
  std::vector<std::string> names;
  // The loop keeps the temporary from Load alive because the range is a data member of it; a
  // function returning a reference into it would not do that.
  for (const auto& [name, value] : Load().parameterSets) names.push_back(name);
  return names;
}

std::optional<std::string> SettingsStore::ReadParameterSet(const std::string& name) {
  StoredSettings settings = Load();
  auto it = settings.parameterSets.find(name);
  if (it == settings.parameterSets.end()) return std::nullopt;
  return it->second;
}

// An existing set of the same name is replaced without asking; a caller that minds must look
// first.
bool SettingsStore::WriteParameterSet(const std::string& name, const std::string& configuration) {
  return Update([&](StoredSettings& s) { s.parameterSets[name] = configuration; });
}

// A name that is not found gives false, though the file is still written again.
bool SettingsStore::RemoveParameterSet(const std::string& name) {
  bool removed = false;
  // A set counts as removed only once the file without it is written.
  const bool written = Update([&](StoredSettings& s) { removed = s.parameterSets.erase(name) > 0; });
  return removed && written;
}

}  // namespace host
