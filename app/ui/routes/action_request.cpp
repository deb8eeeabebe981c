/*
 * Turns the JSON body of a posted action into an ActionRequest, or into a sentence saying what is
 * wrong with it. The text overload only parses and hands on to the JSON overload, which finds the
 * kind in a table, then reads the window, the id and the fields of that kind, in this order. The
 * first problem found is the one returned. Fields that the kind does not use are neither read nor
 * checked, and whether the window or control exists is not asked here.
 */
#include "app/ui/routes/action_request.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "win16/messages.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

constexpr std::array<std::pair<std::string_view, ActionKind>, 9> kKinds = {{
    {"click", ActionKind::Click},
    {"type", ActionKind::Type},
    {"focus", ActionKind::Focus},
    {"pick", ActionKind::Pick},
    {"scroll", ActionKind::Scroll},
    {"escape", ActionKind::Escape},
    {"enter", ActionKind::Enter},
    {"close", ActionKind::Close},
    {"answer", ActionKind::Answer},
}};

// SB_ENDSCROLL is not offered: the platform sends it itself after each scroll, as a mouse does.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 8> kScrollCodes = {{
    {"lineup", SB_LINEUP},
    {"linedown", SB_LINEDOWN},
    {"pageup", SB_PAGEUP},
    {"pagedown", SB_PAGEDOWN},
    {"thumbposition", SB_THUMBPOSITION},
    {"thumbtrack", SB_THUMBTRACK},
    {"top", SB_TOP},
    {"bottom", SB_BOTTOM},
}};

// Control ids and indexes are 16-bit on the platform; -1 is the id of the unnamed statics.
std::optional<int> SixteenBit(const json& value) {
  // A number written with a fraction, such as 2.0, is stored as floating point and refused, even
  // though its value is whole.
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<std::int64_t>();
  // The range joins the signed and unsigned 16-bit ranges, so -1 and 65535 both pass and stay
  // different ints, while 65536 is refused.
  if (number < std::numeric_limits<std::int16_t>::min() || number > std::numeric_limits<std::uint16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

// An empty string means success. On failure `out` keeps its value and the string is the message
// for the page.
std::string ReadInt(const json& body, const char* field, int& out) {
  if (!body.contains(field)) return std::string("\"") + field + "\" is missing";
  const auto number = SixteenBit(body.at(field));
  if (!number) return std::string("\"") + field + "\" must be a 16-bit integer";
  out = *number;
  return {};
}

}  // namespace

std::string_view ActionName(ActionKind kind) {
  for (const auto& [name, value] : kKinds) {
    if (value == kind) return name;
  }
  return "?";
}

bool TargetsControl(ActionKind kind) {
  switch (kind) {
    case ActionKind::Click:
    case ActionKind::Type:
    case ActionKind::Focus:
    case ActionKind::Pick:
    case ActionKind::Scroll:
      return true;
    default:
      return false;
  }
}

std::variant<ActionRequest, std::string> ParseActionRequest(std::string_view body) {
  // The `false` turns exceptions off, so malformed text comes back as a discarded value, which is
  // tested next.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return std::string("the body is not JSON");
  return ParseActionRequest(parsed);
}

std::variant<ActionRequest, std::string> ParseActionRequest(const json& body) {
  if (!body.is_object()) return std::string("the action must be a JSON object");
  if (!body.contains("action") || !body.at("action").is_string()) {
    return std::string("\"action\" must name the action");
  }
  const auto name = body.at("action").get<std::string>();
  std::optional<ActionKind> kind;
  for (const auto& [known, value] : kKinds) {
    if (name == known) kind = value;
  }
  if (!kind) return "unknown action \"" + name + "\"";

  ActionRequest request;
  request.kind = *kind;
  std::string problem;
  if (body.contains("window")) {
    const json& window = body.at("window");
    // The parser stores integers without a minus sign as unsigned, so -1 fails the first test and
    // 65536 the second. An absent window leaves the default of 0.
    if (!window.is_number_unsigned() || window.get<std::uint64_t>() > 0xFFFF) {
      return std::string("\"window\" must be a window handle");
    }
    request.window = window.get<unsigned>();
  }
  // Escape, enter and close skip this, so an id sent with them is ignored.
  if (TargetsControl(*kind) || *kind == ActionKind::Answer) problem = ReadInt(body, "id", request.id);
  if (!problem.empty()) return problem;

  switch (*kind) {
    case ActionKind::Type: {
      if (!body.contains("text") || !body.at("text").is_string()) return std::string("\"text\" must be a string");
      request.text = body.at("text").get<std::string>();
      // The size counts UTF-8 bytes, not characters: 200 two-byte letters make 400 and are
      // refused.
      if (request.text.size() > kMaxTypedText) return std::string("\"text\" is too long");
      if (request.text.find('\0') != std::string::npos) return std::string("\"text\" must not contain NUL");
      break;
    }
    case ActionKind::Pick:
      problem = ReadInt(body, "index", request.index);
      // ReadInt lets negative numbers through, since ids may be -1, so an index needs this test of
      // its own.
      if (problem.empty() && request.index < 0) problem = "\"index\" must not be negative";
      break;
    case ActionKind::Scroll: {
      if (!body.contains("code") || !body.at("code").is_string()) {
        return std::string(
            "\"code\" must name the scroll action (lineup, linedown, pageup, pagedown, "
            "thumbposition, thumbtrack, top, bottom)");
      }
      const auto code = body.at("code").get<std::string>();
      bool known = false;
      for (const auto& [codeName, value] : kScrollCodes) {
        if (code == codeName) {
          request.code = value;
          known = true;
        }
      }
      if (!known) return "unknown scroll code \"" + code + "\"";
      // The thumb position is optional for every scroll code, even the two that use it, and stays
      // 0 when absent. A malformed one is reported after the switch.
      if (body.contains("thumb")) problem = ReadInt(body, "thumb", request.thumb);
      break;
    }
    default:
      break;
  }
  if (!problem.empty()) return problem;
  return request;
}

}  // namespace app::ui
