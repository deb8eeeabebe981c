// Whether the window manager would take an action, judged from a snapshot of the windows, so the
// page hears at once why an action goes nowhere. A message box takes exactly one action and leaves
// anything else to its default answer, so an action it cannot take must never reach it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/ui/routes/action_request.h"
#include "app/ui/server/refusal_code.h"

namespace app::ui {

struct ActionVerdict {
  unsigned modal = 0;  // the window that would take the action
  std::optional<std::string> refusal;
  RefusalCode code = RefusalCode::None;  // how the page words the refusal
};

// `snapshot` is what win16::SnapshotJson() gives.
ActionVerdict JudgeAction(const nlohmann::json& snapshot, const ActionRequest& action);

// What an action taken by `modal` starts: "scan", "prescan", or nothing ("") when it presses
// neither button of the settings dialog.
std::string ScanKindOf(const nlohmann::json& snapshot, unsigned modal, const ActionRequest& action);

}  // namespace app::ui
