// `dozscan preset`: the named parameter sets of the settings dialog's "Parameters" group, in the
// same store under the same names, listed, saved from scan options, shown and removed.
#pragma once

#include <ostream>
#include <string>

#include "app/options/processing_options.h"
#include "app/options/settings_options.h"

namespace app {

struct PresetCommand {
  enum class Action { kList, kSave, kShow, kRemove };
  Action action = Action::kList;
  std::string name;
  SettingsOptions settings;      // kSave: the scan options the set holds
  ProcessingOptions processing;  // kSave: and what is done to each page
  bool replace = false;          // kSave: a stored set of that name may be replaced
};

// 0 done; 1 nothing done (no such set, a set of that name exists, the store cannot be written);
// 2 a usage error (thrown as UsageError).
int RunPreset(const PresetCommand& command, std::ostream& out, std::ostream& err);

}  // namespace app
