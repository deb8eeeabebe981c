// How often a scan's progress reaches the page: each publication sends the windows as JSON and a
// fresh thumbnail, so a page of 700 bands must not send 700 of them. Progress is published when
// it moved by a step and a pause has passed since the last one, and always when the scan is done.
#pragma once

#include <chrono>
#include <optional>

namespace app::ui {

class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kStep = 0.01;
  static constexpr std::chrono::milliseconds kPause{50};

  // A new scan: its first progress is published at once.
  void Restart() { published_.reset(); }

  // Whether progress at `fraction` (0 to 1), reached at `now`, is to be published; if so, it
  // counts as published.
  bool Due(double fraction, Clock::time_point now) {
    if (published_ && fraction < 1.0 && (fraction - published_->fraction < kStep || now - published_->at < kPause)) {
      return false;
    }
    published_ = Published{fraction, now};
    return true;
  }

 private:
  struct Published {
    double fraction;
    Clock::time_point at;
  };
  std::optional<Published> published_;
};

}  // namespace app::ui
