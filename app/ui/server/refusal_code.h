// The refusals the page words itself. Their English texts are for people reading logs and may be
// reworded at will; the page goes by the code, so each refusal names its code where it is made.
#pragma once

#include <string>
#include <string_view>

namespace app::ui {

// X(enumerator, the code in the JSON answer); the one list, read by the enum and by CodeName.
#define DOZ_REFUSAL_CODES(X)             \
  X(Busy, "busy")                        \
  X(SeatTaken, "seat-taken")             \
  X(SignedOut, "signed-out")             \
  X(NotOnTop, "not-on-top")              \
  X(MessageBoxOpen, "message-box-open")  \
  X(NoDialog, "no-dialog")               \
  X(ControlDisabled, "control-disabled") \
  X(NoSystemMenu, "no-system-menu")      \
  X(NoScan, "no-scan")                   \
  X(ShuttingDown, "shutting-down")       \
  X(DialogOpen, "dialog-open")           \
  X(WindowOnTop, "window-on-top")

enum class RefusalCode {
  None,  // worded by its text alone
#define DOZ_REFUSAL_ENUMERATOR(name, code) name,
  DOZ_REFUSAL_CODES(DOZ_REFUSAL_ENUMERATOR)
#undef DOZ_REFUSAL_ENUMERATOR
};

// The code as the JSON carries it; empty for None.
constexpr std::string_view CodeName(RefusalCode code) {
  switch (code) {
#define DOZ_REFUSAL_NAME(name, text) \
  case RefusalCode::name:            \
    return text;
    DOZ_REFUSAL_CODES(DOZ_REFUSAL_NAME)
#undef DOZ_REFUSAL_NAME
    case RefusalCode::None:
      break;
  }
  return {};
}

// A refusal made where no HTTP status is chosen yet.
struct CodedRefusal {
  std::string text;
  RefusalCode code = RefusalCode::None;
};

}  // namespace app::ui
