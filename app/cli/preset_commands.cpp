/*
 * Lists, shows, removes or saves named parameter sets through one settings store, opened at its
 * default path for the call. Store warnings go to `err` and also set a flag that decides the
 * status of a listing. Saving goes in a fixed order: the name is checked, the options become a
 * configuration text, and only then is the store written.
 */
#include "app/cli/preset_commands.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "app/record/settings_record.h"
#include "app/request/scan_request.h"
#include "app/session/stop_signals.h"
#include "host/files/settings_store.h"

namespace app {
namespace {

// The names stand in the dialog's combo box, one a line, and as keys in the settings file.
void CheckName(const std::string& name) {
  if (name.empty()) throw UsageError("a parameter set needs a name");
  // size() counts bytes, so a letter that takes two bytes in UTF-8 uses up two of the limit.
  if (name.size() > kMaxParameterSetName) {
    throw UsageError("the name of a parameter set takes at most " + std::to_string(kMaxParameterSetName) +
                     " characters; this one has " + std::to_string(name.size()));
  }
  // Unsigned, because with a signed char the bytes of a multi-byte letter (0xC3, say) would be
  // negative, fall below 0x20 and be refused as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) throw UsageError("the name of a parameter set cannot hold control characters");
  }
  // A key of the settings file, which is JSON and so UTF-8 throughout.
  try {
    // Building the JSON value does not check the encoding; dump() does and throws type_error, so
    // its text is made only to be dropped.
    static_cast<void>(nlohmann::json(name).dump());
  } catch (const nlohmann::json::type_error&) {
    throw UsageError("the name of a parameter set must be UTF-8 text");
  }
}

int Missing(const std::string& name, host::SettingsStore& store, std::ostream& err) {
  err << "dozscan: no parameter set named \"" << ShownParameterSetName(name) << "\"; " << KnownParameterSets(&store)
      << "\n";
  return 1;
}

}  // namespace

int RunPreset(const PresetCommand& command, std::ostream& out, std::ostream& err) {
  // A stop ends a wait for the settings lock as a failed command, not by the signal.
  StopOnSignals stop;
  host::SettingsStore store(host::SettingsStore::DefaultPath());
  bool warned = false;
  store.SetWarningSink([&err, &warned](const std::string& text) {
    warned = true;
    err << "dozscan: " << text << "\n";
  });
  switch (command.action) {
    case PresetCommand::Action::kList:
      for (const std::string& name : store.ParameterSetNames()) out << name << "\n";
      // The names that could be read are printed in either case; a warning on the way turns the
      // status to 1.
      return warned ? 1 : 0;
    case PresetCommand::Action::kShow: {
      const std::optional<std::string> text = store.ReadParameterSet(command.name);
      if (!text) return Missing(command.name, store, err);
      out << "name: " << command.name << "\n";
      out << "configuration: " << *text << "\n";
      out << DescribeRecord(DecodeConfiguration(*text));
      if (const std::optional<std::string> processing = store.ReadParameterSetProcessing(command.name)) {
        out << "page processing: " << *processing << "\n";
      }
      return 0;
    }
    case PresetCommand::Action::kRemove:
      // Looked up first, so that an unknown name gets the message with the known sets, and status
      // 1 from the removal itself means that the store failed to do it.
      if (!store.ReadParameterSet(command.name)) return Missing(command.name, store, err);
      return store.RemoveParameterSet(command.name) ? 0 : 1;
    case PresetCommand::Action::kSave: {
      // Only saving checks the name: a set already stored under a name that breaks these rules can
      // still be shown and removed.
      CheckName(command.name);
      const ScanRequest request =
          MakePresetRequest(command.settings, command.processing, &store,
                            [&err](const std::string& text) { err << "dozscan: warning: " << text << "\n"; });
      if (!command.replace && store.ReadParameterSet(command.name)) {
        err << "dozscan: a parameter set named \"" << command.name << "\" is stored already; --replace replaces it\n";
        return 1;
      }
      return store.WriteParameterSet(command.name, request.configuration, ProcessingText(request.processing)) ? 0 : 1;
    }
  }
  return 1;
}

}  // namespace app
