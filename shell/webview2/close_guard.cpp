#include "shell/webview2/close_guard.h"

#include "app/wire.h"

namespace velocis {

CloseGuard::Step CloseGuard::requested() {
  if (!busy_()) return Step::Close;
  // A second click of the close button while waiting changes nothing and tells nothing again.
  if (!waiting_) {
    waiting_ = true;
    tell_page_();
  }
  return Step::Wait;
}

CloseGuard restore_point_close_guard(AppState& app) {
  return CloseGuard([&app] { return app.restore_points_in_progress.load() > 0; },
                    [&app] { app.events->emit(closing_event, closing_payload()); });
}

}  // namespace velocis
