// The host's one settings file: the driver's configuration string, the hardware setup texts it keeps
// by model name, and the user's named parameter sets. JSON under $XDG_CONFIG_HOME/dozscan/ (else
// ~/.config/dozscan/). Every change happens under an exclusive lock on "settings.json.lock" beside
// the file: it re-reads the file, applies itself and writes the whole file atomically, so changes
// made meanwhile by other runs are kept; a change that leaves the settings as the file has them
// writes nothing. A symbolic link is written through; keys this version does
// not know are kept. A file of a newer version is read as far as it is understood and never
// rewritten. A file that cannot be read as settings, or one larger than 16 MB, is renamed aside
// (never deleted) and reported, and the store starts empty.
#pragma once

#include <cstdint>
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
  // user's name -> what is done to each page (dozscan's own text); the driver's dialog knows
  // nothing of it, so it is kept beside the configuration strings, not in them.
  std::map<std::string, std::string> pageProcessing;
};

class SettingsStore {
 public:
  // The largest file that is parsed; a larger one is set aside.
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} << 20;

  // The default location, from the environment; empty when neither variable gives one.
  static std::string DefaultPath();

  explicit SettingsStore(std::string path);

  const std::string& Path() const { return path_; }

  // What the file holds now. A corrupt or oversized file is set aside and reported through the
  // warning sink.
  StoredSettings Load();

  std::optional<std::string> ReadSetup(const std::string& model);
  void WriteSetup(const std::string& model, const std::string& text);
  void WriteConfiguration(const std::string& configuration);
  std::vector<std::string> ParameterSetNames();
  std::optional<std::string> ReadParameterSet(const std::string& name);
  // Both return true once the file says so; a failed write is also reported through the warning sink.
  // `processing` empty stores none; nullopt keeps what the set had (the driver's dialog saves sets
  // and knows nothing of it).
  bool WriteParameterSet(const std::string& name, const std::string& configuration,
                         const std::optional<std::string>& processing = std::nullopt);
  std::optional<std::string> ReadParameterSetProcessing(const std::string& name);
  bool RemoveParameterSet(const std::string& name);

  // Where problems go (a file set aside, a newer file, a failed write); standard error by default.
  void SetWarningSink(std::function<void(const std::string&)> sink) { warn_ = std::move(sink); }
  // The path of the last file set aside, empty when none was.
  const std::string& SetAsidePath() const { return setAside_; }

 private:
  struct ReadResult;

  // Returns false (and has warned) when the file was not written.
  bool Update(const std::function<void(StoredSettings&)>& change);
  ReadResult Read() const;
  // Deals with what Read found wrong; the caller holds the lock. Returns the settings to go on with.
  StoredSettings Settle(const ReadResult& read);
  void SetAside(const ReadResult& read);
  std::string LockPath() const;
  void Warn(const std::string& text);

  std::string path_;
  std::string setAside_;
  bool warnedNewer_ = false;
  bool warnedCannotOpen_ = false;
  std::function<void(const std::string&)> warn_;
};

}  // namespace host
