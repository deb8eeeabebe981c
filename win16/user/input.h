// User input to the modal loops. A user action (a click, typed text, a key) is turned by the window
// manager into the messages and notifications that the platform sends for it, in the platform's
// order, and delivered to the procedure of the modal window on top. Input sources hand the loops
// their actions: a script (tests, the command line) or the web page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "win16/types.h"
#include "win16/user/window_manager.h"

namespace win16 {

enum class ActionKind { Click, Type, Focus, Pick, Scroll, Escape, Enter, Close, Answer };

struct UserAction {
  ActionKind kind = ActionKind::Click;
  INT16 id = 0;      // the control (Click, Type, Focus, Pick, Scroll) or the answer (Answer)
  std::string text;  // Type
  INT16 index = 0;   // Pick
  WORD code = 0;     // Scroll: SB_LINEUP ... SB_ENDSCROLL
  INT16 thumb = 0;   // Scroll: the thumb position of SB_THUMBPOSITION and SB_THUMBTRACK
  HWND window = 0;   // the modal window the action is meant for; 0 for whichever is on top

  // The same action, aimed at one window: it is refused unless that window is the active modal one.
  UserAction To(HWND target) const;
};

UserAction Click(INT16 id);
UserAction Type(INT16 id, std::string text);
UserAction Focus(INT16 id);
UserAction Pick(INT16 id, INT16 index);
UserAction Scroll(INT16 id, WORD code, INT16 thumb = 0);
UserAction Escape();
UserAction Enter();
UserAction Close();  // the system menu's Close
UserAction Answer(INT16 buttonId);

// "Click(1003)", "Type(812, \"500\")", ... for logs and failure messages.
std::string Describe(const UserAction& action);

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Called by a modal loop whenever it needs input, without the platform lock held; it may block.
  // nullopt means no more input: the loop then closes its window.
  virtual std::optional<UserAction> Next() = 0;
};

// The source that every modal loop asks; nullptr (the start-up state) means no input at all.
void SetInputSource(InputSource* source);
InputSource* CurrentInputSource();

// Puts a source in place for the life of the object and the previous one back afterwards.
class ScopedInputSource {
 public:
  explicit ScopedInputSource(InputSource* source);
  ~ScopedInputSource();
  ScopedInputSource(const ScopedInputSource&) = delete;
  ScopedInputSource& operator=(const ScopedInputSource&) = delete;

 private:
  InputSource* previous_;
};

// Turns one action into the platform's messages for the active modal window. Returns false, changing
// nothing, when the action cannot be taken (no modal window, another window aimed at, a control that
// is missing, disabled or of the wrong kind, an index out of range); every action is logged.
bool ApplyAction(const UserAction& action);

// Why an action was refused, for a caller that words it itself rather than show the reason's text.
enum class InputRefusal { None, Other, NotOnTop, Disabled, NoSystemMenu };

struct InputRecord {
  UserAction action;
  bool taken;
  std::string reason;  // why it was refused; empty when taken
  InputRefusal refusal = InputRefusal::None;
};
const std::vector<InputRecord>& InputLog();
void ClearInputLog();

// A check run when the script reaches it, while the dialogs stand as the actions before left them.
struct Expectation {
  std::function<void()> check;
};
Expectation Expect(std::function<void()> check);

// A list of actions and expectations, handed out in order.
class ScriptInput : public InputSource {
 public:
  using Step = std::variant<UserAction, Expectation>;

  ScriptInput() = default;
  ScriptInput(std::initializer_list<Step> steps);
  explicit ScriptInput(std::vector<Step> steps);

  void Add(Step step);
  std::optional<UserAction> Next() override;
  // True when every step was reached.
  bool Done() const { return next_ >= steps_.size(); }
  std::size_t Remaining() const { return steps_.size() - next_; }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace win16
