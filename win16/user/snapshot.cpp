/*
 * Writes the windows, the focus, the modal stack and the screen size as one JSON string, holding
 * the platform lock throughout so that the parts agree with each other. WindowJson describes a
 * single window, while KindName and IconName translate its flags and style bits into words. An
 * open message box appears twice: as a plain window and, with its icon and buttons, under
 * messageBoxes.
 */
#include "win16/user/snapshot.h"

#include <nlohmann/json.hpp>

#include "win16/messages.h"
#include "win16/user/window_internal.h"

namespace win16 {
namespace {

using detail::ControlKind;
using detail::Window;

// The two flags are tested before the kind because a message box keeps ControlKind::None and would
// otherwise be reported as custom.
const char* KindName(const Window& w) {
  if (w.isDialog) return "dialog";
  if (w.isMessageBox) return "messageBox";
  const DWORD low = w.style & 0xFFFF;
  switch (w.kind) {
    case ControlKind::Button:
      // Only the low four bits select the button type. WS_TABSTOP lies in the high word, so the
      // first button of a message box still yields 1 and defaultPushButton.
      switch (low & detail::kButtonTypeMask) {
        case detail::BS_PUSHBUTTON:
          return "pushButton";
        case detail::BS_DEFPUSHBUTTON:
          return "defaultPushButton";
        case detail::BS_CHECKBOX:
          return "checkBox";
        case detail::BS_AUTOCHECKBOX:
          return "autoCheckBox";
        case detail::BS_RADIOBUTTON:
        case detail::BS_AUTORADIOBUTTON:
          // Both radio styles share one name, so a reader cannot tell the automatic one apart,
          // while the two check box styles keep separate names.
          return "radioButton";
        case detail::BS_3STATE:
        case detail::BS_AUTO3STATE:
          return "threeState";
        case detail::BS_GROUPBOX:
          return "groupBox";
        default:
          return "button";
      }
    case ControlKind::Static:
      switch (low & 0x000F) {
        case 0:
          return "leftText";
        case 1:
          return "centredText";
        case 2:
          return "rightText";
        case 4:
          return "blackRectangle";
        case 9:
          return "whiteFrame";
        default:
          return "static";
      }
    case ControlKind::Edit:
      return "edit";
    case ControlKind::ListBox:
      return "listBox";
    case ControlKind::ScrollBar:
      return (low & detail::SBS_VERT) != 0 ? "verticalScrollBar" : "horizontalScrollBar";
    case ControlKind::ComboBox:
      return "comboBox";
    case ControlKind::None:
      return "custom";
  }
  return "custom";
}

const char* IconName(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return "hand";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "exclamation";
    case MB_ICONASTERISK:
      return "asterisk";
    default:
      return "none";
  }
}

nlohmann::json ScrollJson(const detail::ScrollState& s) {
  return {{"minimum", s.minimum},
          {"maximum", s.maximum},
          {"position", s.position},
          {"rangeRedrawn", s.rangeRedrawn},
          {"positionRedrawn", s.positionRedrawn}};
}

nlohmann::json WindowJson(const Window& w) {
  // The rectangle is in screen coordinates. A message box label at 48, 16 inside a box at 170, 180
  // gets left 218 and top 196, and its size of 236 by 48 gives right 454 and bottom 244.
  const auto [x, y] = detail::ScreenOrigin(w);
  // The id is written as a signed number, so the label id 0xFFFF shows as -1. Dialogs and message
  // boxes report their shown flag as visible, the rule IsWindowShown also follows; other windows
  // report WS_VISIBLE.
  nlohmann::json j = {
      {"handle", w.handle},
      {"parent", w.parent},
      {"owner", w.owner},
      {"class", w.className},
      {"kind", KindName(w)},
      {"id", static_cast<INT16>(w.id)},
      {"text", w.text},
      {"rect", {{"left", x}, {"top", y}, {"right", x + w.width}, {"bottom", y + w.height}}},
      {"style", w.style},
      {"enabled", w.enabled},
      {"visible", w.isDialog || w.isMessageBox ? w.shown : (w.style & WS_VISIBLE) != 0},
  };
  // The keys from here on exist only for the kinds they belong to, so a reader must test for them.
  if (w.kind == ControlKind::Button) j["checked"] = w.checked;
  if (w.kind == ControlKind::ScrollBar) j["scroll"] = ScrollJson(w.scroll[SB_CTL]);
  if (w.kind == ControlKind::ComboBox || w.kind == ControlKind::ListBox) {
    j["items"] = w.items;
    j["selection"] = w.selection;
  }
  if (w.isDialog) j["template"] = w.templateId;
  return j;
}

}  // namespace

std::string SnapshotJson() {
  detail::PlatformGuard guard;
  const detail::WindowManager& m = detail::Manager();
  nlohmann::json windows = nlohmann::json::array();
  nlohmann::json boxes = nlohmann::json::array();
  // The map is sorted by handle, which matches creation order until Insert starts its handles over
  // at 0x0100.
  for (const auto& [handle, w] : m.windows) {
    if (w.destroying) continue;
    windows.push_back(WindowJson(w));
    if (w.isMessageBox) {
      nlohmann::json buttons = nlohmann::json::array();
      for (HWND child : w.children) {
        const Window* c = detail::Find(child);
        // The label is a child too, so the kind test keeps it out. Buttons keep the order in which
        // BuildBox inserted them.
        if (c != nullptr && c->kind == ControlKind::Button) buttons.push_back({{"id", c->id}, {"text", c->text}});
      }
      boxes.push_back({{"handle", handle},
                       {"owner", w.owner},
                       {"caption", w.text},
                       {"text", w.message},
                       {"style", w.boxStyle},
                       {"icon", IconName(w.boxStyle)},
                       {"buttons", buttons}});
    }
  }
  // Parentheses turn the vector into a JSON array of handles; braces could wrap it in a second
  // array.
  const nlohmann::json modal(m.modal);
  return nlohmann::json{{"windows", windows},
                        {"focus", m.focus},
                        {"modal", m.modal.empty() ? 0 : m.modal.back()},
                        {"modalStack", modal},
                        {"messageBoxes", boxes},
                        {"screen", {{"width", m.screenWidth}, {"height", m.screenHeight}}}}
      .dump();
}

}  // namespace win16
