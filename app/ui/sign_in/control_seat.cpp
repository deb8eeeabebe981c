/*
 * Grants one named caller at a time the right to work the open dialog. Calls from outside read the
 * clock, take the mutex and run Observe first, so that holder_ and used_ match the present scene
 * before a decision rests on them. Open, Act and TakeOver can give the seat to the caller; MayAct
 * and ViewFor only report on it.
 */
#include "app/ui/sign_in/control_seat.h"

namespace app::ui {

ControlSeat::ControlSeat(std::function<Scene()> scene, std::chrono::milliseconds takeOverAfter,
                         std::function<Clock::time_point()> now)
    : scene_(std::move(scene)), takeOverAfter_(takeOverAfter), now_(std::move(now)) {}

// A closed dialog frees the seat; a running scan counts as use, so its end starts the idle time.
ControlSeat::Scene ControlSeat::Observe(Clock::time_point now) {
  const Scene scene = scene_();
  if (!scene.dialogOpen) {
    holder_.clear();
  } else if (scene.busy && !holder_.empty()) {
    used_ = now;
  }
  return scene;
}

std::optional<std::string> ControlSeat::Open(const std::string& who,
                                             const std::function<std::optional<std::string>()>& open) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  Observe(now);
  if (!holder_.empty() && holder_ != who) return kInUseElsewhere;
  // This runs with mutex_ held, so the callback must not call back into this object. A refusal
  // returns before holder_ is set, and the seat stays as it was.
  if (auto refusal = open()) return refusal;
  holder_ = who;
  used_ = now;
  return std::nullopt;
}

std::optional<std::string> ControlSeat::Act(const std::string& who) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const Scene scene = Observe(now);
  // Nothing is open (the windows say so themselves), or nobody sat down yet: whoever acts holds it.
  if (holder_.empty()) {
    if (scene.dialogOpen) {
      holder_ = who;
      used_ = now;
    }
    return std::nullopt;
  }
  if (holder_ != who) return kInUseElsewhere;
  used_ = now;
  return std::nullopt;
}

bool ControlSeat::MayAct(const std::string& who) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  Observe(now);
  return holder_.empty() || holder_ == who;
}

std::optional<CodedRefusal> ControlSeat::TakeOver(const std::string& who) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const Scene scene = Observe(now);
  if (!scene.dialogOpen) return CodedRefusal{"No dialog is open, so there is nothing to take over."};
  if (holder_ == who) return std::nullopt;
  if (scene.busy) return CodedRefusal{"A scan is running; the scanner can be taken over once it has ended."};
  // An empty seat needs no waiting. With the default minute, a holder last active at second 10 can
  // be replaced from second 70 on, as Idle counts the exact limit as reached.
  if (!holder_.empty() && !Idle(now)) {
    return CodedRefusal{
        "The scanner is in use from another browser; it can be taken over once nothing was done there for a while.",
        RefusalCode::SeatTaken};
  }
  holder_ = who;
  used_ = now;
  return std::nullopt;
}

ControlSeat::View ControlSeat::ViewFor(const std::string& who) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  const Scene scene = Observe(now);
  if (holder_.empty()) return {};
  if (holder_ == who) return {"you", false};
  // These are the conditions TakeOver tests, so the offer matches what it would grant at this
  // moment.
  return {"other", !scene.busy && Idle(now)};
}

}  // namespace app::ui
