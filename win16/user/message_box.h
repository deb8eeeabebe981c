// Message boxes. A box is a modal window of class "MessageBox" with its buttons as children. It asks
// the current input source (input.h) for one action: an Answer, a click on one of its buttons, Escape,
// Close or Enter answers it. When the source has no action, or gives one that answers nothing, the
// answerer below decides (the command line's policy, a test's choice). Every box is recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win16/types.h"

namespace win16 {

struct MessageBoxRecord {
  HWND owner;
  std::string caption;
  std::string text;
  UINT style;
  int answer;
};

using MessageBoxAnswerer = std::function<int(const MessageBoxRecord&)>;

// Without an answerer a box gets DefaultAnswer.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
const std::vector<MessageBoxRecord>& MessageBoxLog();
void ClearMessageBoxLog();
void ResetMessageBoxes();

// The answer a box gets when nobody chooses: its cancelling button.
int DefaultAnswer(UINT style);

}  // namespace win16

int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
