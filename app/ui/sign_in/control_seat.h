// One person at the controls when browsers beyond loopback share the scanner: the browser that opened
// a dialog holds it while it is open; the others watch, and what they send is refused at once. Once
// the holder has done nothing for a while and no scan runs, another browser may take the seat over.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/ui/server/refusal_code.h"

namespace app::ui {

inline constexpr const char* kInUseElsewhere = "The scanner is in use from another browser.";

class ControlSeat {
 public:
  using Clock = std::chrono::steady_clock;
  // What the windows are doing right now. It is asked under the seat's lock, so that a dialog opened
  // through Open is seen by every later call.
  struct Scene {
    bool dialogOpen = false;  // from the moment a dialog was asked for until it has closed
    bool busy = false;        // a scan or prescan runs
  };
  ControlSeat(std::function<Scene()> scene, std::chrono::milliseconds takeOverAfter = std::chrono::minutes(1),
              std::function<Clock::time_point()> now = Clock::now);

  // Each returns nothing when `who` may go ahead, else the refusal in plain words.
  // Open runs `open` (which asks for the dialog and returns its own refusal) when the seat is free.
  std::optional<std::string> Open(const std::string& who, const std::function<std::optional<std::string>()>& open);
  std::optional<std::string> Act(const std::string& who);  // any input to the windows
  // Whether Act could let `who` go ahead now, without taking the seat.
  bool MayAct(const std::string& who);
  std::optional<CodedRefusal> TakeOver(const std::string& who);  // the take-over button

  struct View {
    std::string holder;  // "you", "other", or empty while no dialog is open
    bool canTakeOver = false;
    bool operator==(const View&) const = default;
  };
  View ViewFor(const std::string& who);

 private:
  Scene Observe(Clock::time_point now);
  bool Idle(Clock::time_point now) const { return now - used_ >= takeOverAfter_; }

  std::function<Scene()> scene_;
  std::chrono::milliseconds takeOverAfter_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::string holder_;
  Clock::time_point used_{};
};

}  // namespace app::ui
