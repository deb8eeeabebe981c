/*
 * Feeds a script's steps to one dialog: Next runs the steps that only look, in order, until one
 * yields an action, and holds everything back while another window is active.
 */
#include "app/session/dialog_script.h"

#include "win16/user/window_manager.h"

namespace app {
namespace {

bool IsActiveDialog(WORD templateId) {
  const HWND active = win16::ActiveModalWindow();
  if (active == 0) return false;
  const auto& log = win16::DialogLog();
  // Searched newest first, so a handle used again matches its latest dialog.
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (it->handle == active) return it->templateId == templateId;
  }
  return false;
}

}  // namespace

std::optional<win16::UserAction> DialogScript::Next() {
  if (!IsActiveDialog(templateId_)) return std::nullopt;
  while (next_ < steps_.size()) {
    Step& step = steps_[next_++];
    if (auto* action = std::get_if<win16::UserAction>(&step)) return *action;
    if (auto* decision = std::get_if<Decision>(&step)) return decision->choose(win16::ActiveModalWindow());
    std::get<std::function<void(HWND)>>(step)(win16::ActiveModalWindow());
  }
  return std::nullopt;
}

}  // namespace app
