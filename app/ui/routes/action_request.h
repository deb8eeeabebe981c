// A user action as the page posts it, checked for form before it goes near the window manager.
// The vocabulary is the one of the input scripts: click, type, focus, pick, scroll, escape, enter,
// close, answer.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace app::ui {

enum class ActionKind { Click, Type, Focus, Pick, Scroll, Escape, Enter, Close, Answer };

struct ActionRequest {
  ActionKind kind = ActionKind::Click;
  int id = 0;              // control id (click, type, focus, pick, scroll) or button id (answer)
  std::string text;        // type
  int index = 0;           // pick
  std::uint16_t code = 0;  // scroll: SB_LINEUP .. SB_BOTTOM
  int thumb = 0;           // scroll: the thumb position for SB_THUMBPOSITION and SB_THUMBTRACK
  // The window the user acted on; 0 for whichever is on top. An action meant for a window that is
  // no longer on top (a second click on a closing dialog's OK) must not land on the one below.
  unsigned window = 0;
};

// Texts longer than this are refused rather than cut: an edit field of the dialogs holds far less.
inline constexpr std::size_t kMaxTypedText = 256;

// Either the action or the reason it is malformed.
std::variant<ActionRequest, std::string> ParseActionRequest(const nlohmann::json& body);
std::variant<ActionRequest, std::string> ParseActionRequest(std::string_view body);

std::string_view ActionName(ActionKind kind);
// Whether the action names a control of the dialog (rather than the dialog or a message box).
bool TargetsControl(ActionKind kind);

}  // namespace app::ui
