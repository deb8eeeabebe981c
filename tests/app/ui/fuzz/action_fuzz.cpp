// The web page posts its actions as JSON, and anything can reach the port: the parser must turn
// any body into either a well-formed action or a reason, never crash or throw, and an action it
// accepts must hold only what the window manager can take.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "app/ui/routes/action_request.h"
#include "win16/messages.h"

namespace {

bool SixteenBit(int value) {
  return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::uint16_t>::max();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto parsed = app::ui::ParseActionRequest(body);
  if (const auto* reason = std::get_if<std::string>(&parsed)) {
    if (reason->empty()) __builtin_trap();
    return 0;
  }
  const auto& action = std::get<app::ui::ActionRequest>(parsed);
  if (!SixteenBit(action.id) || !SixteenBit(action.thumb) || !SixteenBit(action.index)) __builtin_trap();
  if (action.index < 0) __builtin_trap();
  if (action.text.size() > app::ui::kMaxTypedText) __builtin_trap();
  if (action.text.find('\0') != std::string::npos) __builtin_trap();
  if (action.kind == app::ui::ActionKind::Scroll && action.code > SB_BOTTOM) __builtin_trap();
  if (action.kind != app::ui::ActionKind::Type && !action.text.empty()) __builtin_trap();
  return 0;
}
