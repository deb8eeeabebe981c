// The host's one settings file: the driver's configuration string, the hardware setup texts it keeps
// by model name, and the user's named parameter sets. JSON under $XDG_CONFIG_HOME/dozscan/ (else
// ~/.config/dozscan/). Every change re-reads the file, applies itself and writes the whole file
// atomically, so entries written meanwhile by another run are kept. A file that cannot be read as
// settings is renamed aside (never deleted) and reported, and the store starts empty.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct StoredSettings {
  std::optional<std::string> configuration;          // the last 64-digit configuration string
  std::map<std::string, std::string> setups;         // model name -> setup text
  std::map<std::string, std::string> parameterSets;  // user's name -> configuration string
};

class SettingsStore {
 public:
  // The default location, from the environment; empty when neither variable gives one.
  static std::string DefaultPath();

  explicit SettingsStore(std::string path);

  const std::string& Path() const { return path_; }

  // What the file holds now. A corrupt file is set aside and reported through the warning sink.
  StoredSettings Load();

  std::optional<std::string> ReadSetup(const std::string& model);
  void WriteSetup(const std::string& model, const std::string& text);
  void WriteConfiguration(const std::string& configuration);
  std::vector<std::string> ParameterSetNames();
  std::optional<std::string> ReadParameterSet(const std::string& name);
  // Both return true once the file says so; a failed write is also reported through the warning sink.
  bool WriteParameterSet(const std::string& name, const std::string& configuration);
  bool RemoveParameterSet(const std::string& name);

  // Where problems go (a corrupt file set aside, a failed write); standard error by default.
  void SetWarningSink(std::function<void(const std::string&)> sink) { warn_ = std::move(sink); }
  // The path of the last file set aside, empty when none was.
  const std::string& SetAsidePath() const { return setAside_; }

 private:
  // Returns false (and has warned) when the file could not be written.
  bool Update(const std::function<void(StoredSettings&)>& change);
  void Warn(const std::string& text);

  std::string path_;
  std::string setAside_;
  std::function<void(const std::string&)> warn_;
};

}  // namespace host
