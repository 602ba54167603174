#pragma once

// The frameless product window: Windows only.
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "shell/webview2/channel.h"
#include "shell/webview2/close_guard.h"
#include "shell/webview2/webview.h"

namespace velocis {

inline constexpr wchar_t window_class[] = L"Velocis";
inline constexpr wchar_t window_title[] = L"Velocis";
// Logical pixels, scaled by the window's DPI.
inline constexpr int initial_width = 1180, initial_height = 700;
inline constexpr int minimum_width = 940, minimum_height = 560;
inline constexpr int resize_border = 5;  // inside the window: it has no frame outside it

class MainWindow final : public WindowControl {
 public:
  // Registers the class and creates the window, hidden, centred on its monitor.
  Result<void> create(HINSTANCE instance);
  void show(int how) { ShowWindow(hwnd_, how); }
  HWND hwnd() const { return hwnd_; }

  // Starts the web view; messages from the page go to `channel`, the outbox's to the page.
  Result<void> start_page(EnvironmentFactory create, Channel& channel, Outbox& outbox);

  // Safe from any thread: asks the window's thread to post the outbox to the page.
  void wake() {
    if (HWND hwnd = shared_hwnd_.load()) PostMessageW(hwnd, flush_message, 0, 0);
  }

  // From then on a close request waits while the guard says so.
  void guard_close(CloseGuard guard) { close_guard_ = std::move(guard); }

  void window_op(WindowOp op) override;
  bool maximized() override { return IsZoomed(hwnd_) != FALSE; }
  Result<bool> restart_as_admin() override;

  // Set when the web view could not start; the program ends with it.
  const std::string& failure() const { return failure_; }

 private:
  static constexpr UINT flush_message = WM_APP + 1;
  static constexpr UINT drag_message = WM_APP + 2;
  static constexpr UINT_PTR close_timer = 1;
  static constexpr UINT_PTR suspend_timer = 3;  // webview_retry_timer is 2
  // Minimised, the page is suspended once no call of it was pending or came for this long.
  static constexpr UINT quiet_before_suspend_ms = 5000;
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT hit_test(POINT screen) const;
  RECT page_bounds() const;
  void flush();
  void tell_state(bool maximized);
  void minimize();
  void suspend_when_quiet();
  void restore();

  HWND hwnd_ = nullptr;
  std::atomic<HWND> shared_hwnd_{nullptr};
  WebView view_;
  Channel* channel_ = nullptr;
  Outbox* outbox_ = nullptr;
  std::optional<CloseGuard> close_guard_;
  bool told_maximized_ = false;  // what the page last heard; a window starts restored
  bool minimized_ = false;
  ChannelLoad quiet_since_;  // the channel's load at the last look while minimised
  std::string failure_;
};

}  // namespace velocis
