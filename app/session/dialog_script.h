// Input for one dialog of the driver: the planned actions go to that dialog only. Message boxes and
// nested dialogs get no action from here, so message boxes fall to the answering policy and a
// dialog nobody planned for closes instead of taking a click meant for another.
#pragma once

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "win16/types.h"
#include "win16/user/input.h"

namespace app {

// A step whose action is chosen when the dialog is there to look at.
struct Decision {
  std::function<win16::UserAction(HWND dialog)> choose;
};

class DialogScript : public win16::InputSource {
 public:
  using Step = std::variant<win16::UserAction, std::function<void(HWND dialog)>, Decision>;

  DialogScript(WORD templateId, std::vector<Step> steps) : templateId_(templateId), steps_(std::move(steps)) {}
  std::optional<win16::UserAction> Next() override;
  bool Done() const { return next_ >= steps_.size(); }

 private:
  WORD templateId_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace app
