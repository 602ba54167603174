#include "shell/webview2/window.h"

#include <windowsx.h>

#include "base/os_error.h"
#include "shell/webview2/elevate.h"

namespace velocis {

namespace {

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }

UINT dpi_of(HWND hwnd) {
  UINT dpi = hwnd ? GetDpiForWindow(hwnd) : 0;
  return dpi ? dpi : 96;
}

}  // namespace

Result<void> MainWindow::create(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &MainWindow::procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(0x07, 0x09, 0x0d));  // the page's background
  wc.lpszClassName = window_class;
  if (RegisterClassExW(&wc) == 0) return fail("cannot create the window: " + os_error_text(GetLastError()));

  // The full overlapped style keeps snapping, the taskbar's minimise and the animations;
  // WM_NCCALCSIZE then gives the whole window to the page.
  hwnd_ =
      CreateWindowExW(WS_EX_APPWINDOW, window_class, window_title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                      CW_USEDEFAULT, initial_width, initial_height, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return fail("cannot create the window: " + os_error_text(GetLastError()));
  shared_hwnd_ = hwnd_;

  UINT dpi = dpi_of(hwnd_);
  int width = scaled(initial_width, dpi), height = scaled(initial_height, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  int x = work.left + ((work.right - work.left) - width) / 2;
  int y = work.top + ((work.bottom - work.top) - height) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return {};
}

Result<void> MainWindow::start_page(EnvironmentFactory create, Channel& channel, Outbox& outbox) {
  channel_ = &channel;
  outbox_ = &outbox;
  view_.set_bounds(page_bounds());
  return view_.start(
      hwnd_, std::move(create),
      {.ready = [this] { flush(); },
       .failed =
           [this](std::string error) {
             failure_ = std::move(error);
             DestroyWindow(hwnd_);
           },
       .message = [this](std::string_view source, std::string_view json) { channel_->receive(source, json); }});
}

void MainWindow::window_op(WindowOp op) {
  switch (op) {
    case WindowOp::Minimize: ShowWindow(hwnd_, SW_MINIMIZE); break;
    case WindowOp::ToggleMaximize: ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE); break;
    case WindowOp::Close: PostMessageW(hwnd_, WM_CLOSE, 0, 0); break;
    case WindowOp::StartDrag:
      // After the page's message handler returns: the move loop is modal.
      PostMessageW(hwnd_, drag_message, 0, 0);
      break;
    case WindowOp::State:
    case WindowOp::RestartAsAdmin: break;  // the channel answers these itself
  }
}

// Our own file, never one the page names; the arguments are the user's own.
Result<bool> MainWindow::restart_as_admin() {
  auto exe = TRY(own_file());
  return run_elevated(exe, restart_arguments(GetCommandLineW()), hwnd_);
}

void MainWindow::flush() {
  if (outbox_ == nullptr || !view_.ready()) return;  // kept until the page can take them
  for (const auto& message : outbox_->take()) view_.post_json(message);
}

// The page hears of every change, whoever made it (its own button, Win+↑, a snap, the
// taskbar), and only of changes: a resize by the edges sends SIZE_RESTORED again and again.
void MainWindow::tell_state(bool maximized) {
  if (outbox_ == nullptr || maximized == told_maximized_) return;
  told_maximized_ = maximized;
  outbox_->push(event_message(window_state_event, window_state(maximized)));
}

// A minimised window's page does nothing: hidden at once, suspended once it has been quiet.
// The native side (the boost watcher among it) goes on; what it tells the page waits in the
// outbox until the view is shown again.
void MainWindow::minimize() {
  if (minimized_) return;
  minimized_ = true;
  view_.hide();
  if (channel_) quiet_since_ = channel_->load();
  SetTimer(hwnd_, suspend_timer, quiet_before_suspend_ms, nullptr);
}

void MainWindow::suspend_when_quiet() {
  ChannelLoad now = channel_ ? channel_->load() : ChannelLoad{};
  // A call pending, one that came or ended since the last look, or no page yet: look again later.
  if (now.called != now.answered || now != quiet_since_ || !view_.ready()) {
    quiet_since_ = now;
    return;
  }
  KillTimer(hwnd_, suspend_timer);
  view_.suspend();
}

void MainWindow::restore() {
  minimized_ = false;
  KillTimer(hwnd_, suspend_timer);
  view_.show();
  flush();
}

// The page covers the client area except a thin resize band, which the window answers.
RECT MainWindow::page_bounds() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (!IsZoomed(hwnd_))
    InflateRect(&client, -scaled(resize_border, dpi_of(hwnd_)), -scaled(resize_border, dpi_of(hwnd_)));
  return client;
}

LRESULT MainWindow::hit_test(POINT screen) const {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  if (IsZoomed(hwnd_)) return HTCLIENT;
  int border = scaled(resize_border, dpi_of(hwnd_));
  bool left = screen.x < window.left + border, right = screen.x >= window.right - border;
  bool top = screen.y < window.top + border, bottom = screen.y >= window.bottom - border;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTCLIENT;
}

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->handle(message, wparam, lparam) : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      if (wparam == TRUE) {
        // No frame: the client area is the whole window. Maximised, Windows puts the frame
        // beyond the monitor's edge; keep the page inside it.
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
        if (IsZoomed(hwnd_)) {
          UINT dpi = dpi_of(hwnd_);
          int frame = GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
          InflateRect(&params->rgrc[0], -frame, -frame);
        }
        return 0;
      }
      break;
    case WM_NCHITTEST: return hit_test({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      UINT dpi = dpi_of(hwnd_);
      info->ptMinTrackSize = {scaled(minimum_width, dpi), scaled(minimum_height, dpi)};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) {
        minimize();
        return 0;
      }
      if (minimized_) restore();
      view_.set_bounds(page_bounds());
      // Minimised is neither: the window comes back as it was.
      if (wparam == SIZE_MAXIMIZED || wparam == SIZE_RESTORED) tell_state(wparam == SIZE_MAXIMIZED);
      return 0;
    case WM_MOVE: view_.parent_moved(); return 0;
    case flush_message: flush(); return 0;
    case webview_failed_message: view_.process_failed(static_cast<int>(wparam)); return 0;
    case webview_released_message: view_.browser_released(); return 0;
    case drag_message: {
      POINT cursor{};
      GetCursorPos(&cursor);
      ReleaseCapture();
      SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
      return 0;
    }
    case WM_CLOSE:
      if (close_guard_ && close_guard_->requested() == CloseGuard::Step::Wait) {
        SetTimer(hwnd_, close_timer, 250, nullptr);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wparam == webview_retry_timer) {
        view_.browser_released();
        return 0;
      }
      if (wparam == suspend_timer) {
        suspend_when_quiet();
        return 0;
      }
      if (wparam != close_timer) break;
      if (close_guard_->may_close_now()) {
        KillTimer(hwnd_, close_timer);
        DestroyWindow(hwnd_);
      }
      return 0;
    case WM_DESTROY:
      shared_hwnd_ = nullptr;
      PostQuitMessage(failure_.empty() ? 0 : 1);
      return 0;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace velocis
