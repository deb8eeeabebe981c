#include "win16/user/message_box.h"

#include "win16/messages.h"

namespace win16 {
namespace {

struct MessageBoxState {
  MessageBoxAnswerer answerer;
  std::vector<MessageBoxRecord> log;
};

MessageBoxState& state() {
  static MessageBoxState instance;
  return instance;
}

}  // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { state().answerer = std::move(answerer); }
const std::vector<MessageBoxRecord>& MessageBoxLog() { return state().log; }
void ClearMessageBoxLog() { state().log.clear(); }
void ResetMessageBoxes() { state() = MessageBoxState{}; }

int DefaultAnswer(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

}  // namespace win16

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  auto& s = win16::state();
  win16::MessageBoxRecord record{owner, caption ? caption : "", text ? text : "", style, 0};
  record.answer = s.answerer ? s.answerer(record) : win16::DefaultAnswer(style);
  s.log.push_back(record);
  return record.answer;
}
