// Message boxes. Every box shown is recorded; the answer comes from the current answerer (a script,
// a command-line policy or a person through the web page).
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

// Without an answerer a box is answered with its last button (Cancel for Retry/Cancel, OK for OK).
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
const std::vector<MessageBoxRecord>& MessageBoxLog();
void ClearMessageBoxLog();
void ResetMessageBoxes();

// The answer a box gets when nobody chooses: its cancelling button.
int DefaultAnswer(UINT style);

}  // namespace win16

int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
