#pragma once

// Hosting the web view in the window: Windows only, kept to the COM calls.
#include <windows.h>

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview2_com.h"

namespace velocis {

// Holds a COM pointer and releases it once.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}  // takes the reference it is given
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  // Keeps an extra reference to a pointer that someone else owns.
  void share(T* p) {
    if (p) p->AddRef();
    reset(p);
  }
  T** out() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct WebViewCallbacks {
  std::function<void()> ready;                                                  // the page can be posted to
  std::function<void(std::string error)> failed;                                // the view could not start
  std::function<void(std::string_view source, std::string_view json)> message;  // from the page
};

// Posted to the parent window when a process of the view failed (wparam: its ProcessFailedKind);
// the window then calls WebView::process_failed on its own thread.
inline constexpr UINT webview_failed_message = WM_APP + 3;
// Posted when the runtime reports that the failed browser's processes are gone, and the timer
// the window forwards when it does not: the window then calls WebView::browser_released.
inline constexpr UINT webview_released_message = WM_APP + 4;
inline constexpr UINT_PTR webview_retry_timer = 2;

// Starts creating an environment with these options; the handler answers later.
using EnvironmentFactory =
    std::function<HRESULT(wv2::ICoreWebView2EnvironmentOptions* options,
                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// Loads the runtime's client library by its full path (never the search path: Velocis runs
// elevated) and takes its entry. Removes every WEBVIEW2_* variable from the process first, so
// that nothing the user set can change the browser's folder, arguments or data folder.
Result<EnvironmentFactory> load_webview2(const std::string& client_library, const std::wstring& user_data_folder);

// One web view filling the window's client area, the page served from the embedded assets.
class WebView {
 public:
  // Starts creating the environment and the controller; `callbacks` report the outcome on
  // the window's thread. A failed process is recovered from once of each kind (process_failed);
  // the same failure again is reported as failed.
  Result<void> start(HWND parent, EnvironmentFactory create, WebViewCallbacks callbacks);
  // Messages wait while the view is suspended: a suspended page runs no script to take them.
  bool ready() const { return webview_ && !suspended_; }
  void set_bounds(RECT bounds);
  void parent_moved();
  void post_json(const std::string& json);
  // The browser ended: a new environment once its processes are gone. The page's renderer
  // ended: the page is loaded again. It hangs: the view is made again at the second report.
  void process_failed(int kind);
  void browser_released();
  // The window is minimised: the view is told it is hidden, then suspend() asks the runtime to
  // suspend it with a low memory target (runtimes that have TrySuspend and the target; others
  // stay merely hidden). show() undoes both.
  void hide();
  void suspend();
  void show();

 private:
  // Each recovery is tried once; the same failure after it ends the program.
  enum Recovery { Restart, Reload, Remake, recovery_kinds };
  bool may_recover(Recovery recovery, std::string_view again);
  Result<void> create_environment();
  void create_controller();
  void close_view();
  Result<void> attach(wv2::ICoreWebView2Controller* controller);
  Result<void> open_page();
  HRESULT serve(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
  WebViewCallbacks callbacks_;
  EnvironmentFactory create_;
  int recoveries_[recovery_kinds] = {};
  int unresponsive_reports_ = 0;
  bool awaiting_release_ = false;  // the browser failed; its exit not yet reported
  bool reports_exit_ = false;      // the environment has BrowserProcessExited (Environment5)
  bool hidden_ = false;
  bool suspended_ = false;
  unsigned views_closed_ = 0;  // tells an answer about a closed view from one about this one
  HWND parent_ = nullptr;
  RECT bounds_{};
  ComRef<wv2::ICoreWebView2Environment> environment_;
  ComRef<wv2::ICoreWebView2Controller> controller_;
  ComRef<wv2::ICoreWebView2> webview_;
};

}  // namespace velocis
