#pragma once

#include <functional>

#include "app/app_state.h"

namespace velocis {

// What a request to close the window does while work runs that must not be cut short (a
// restore point, during which Windows' creation frequency is held at 0): the window stays,
// the page is told once, and the window closes when the work is done. Portable, so that the
// rule runs in the native tests; the window drives it from WM_CLOSE and a timer.
class CloseGuard {
 public:
  CloseGuard(std::function<bool()> busy, std::function<void()> tell_page)
      : busy_(std::move(busy)), tell_page_(std::move(tell_page)) {}

  enum class Step { Close, Wait };
  // On each close request.
  Step requested();
  // While waiting, on each tick: whether the window may close now.
  bool may_close_now() const { return !busy_(); }
  bool waiting() const { return waiting_; }

 private:
  std::function<bool()> busy_;
  std::function<void()> tell_page_;
  bool waiting_ = false;
};

// Waits for the app's restore points; the page hears "closing" {"waiting_for": "restore_point"}.
CloseGuard restore_point_close_guard(AppState& app);

}  // namespace velocis
