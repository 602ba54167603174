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

// Posted to the parent window when the browser process failed; the window then calls
// WebView::browser_failed on its own thread.
inline constexpr UINT webview_failed_message = WM_APP + 3;

// Starts creating an environment with these options; the handler answers later.
using EnvironmentFactory =
    std::function<HRESULT(wv2::ICoreWebView2EnvironmentOptions* options,
                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// Loads the library `loader` names by its full path (never the search path: Velocis runs
// elevated) and takes its entry: the SDK loader's documented one, or the runtime client
// library's. Removes every WEBVIEW2_* variable from the process first, so that nothing the
// user set can change the browser's folder, arguments or data folder.
Result<EnvironmentFactory> load_webview2(const WebView2Loader& loader, const std::wstring& browser_folder,
                                         const std::wstring& user_data_folder);

// One web view filling the window's client area, the page served from the embedded assets.
class WebView {
 public:
  // Starts creating the environment and the controller; `callbacks` report the outcome on
  // the window's thread. When the browser process fails, the view is made again once; a second
  // failure is reported as failed.
  Result<void> start(HWND parent, EnvironmentFactory create, WebViewCallbacks callbacks);
  bool ready() const { return static_cast<bool>(webview_); }
  void set_bounds(RECT bounds);
  void parent_moved();
  void post_json(const std::string& json);
  void browser_failed();

 private:
  Result<void> create_environment();
  Result<void> attach(wv2::ICoreWebView2Controller* controller);
  HRESULT serve(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
  WebViewCallbacks callbacks_;
  EnvironmentFactory create_;
  int restarts_ = 0;
  HWND parent_ = nullptr;
  RECT bounds_{};
  ComRef<wv2::ICoreWebView2Environment> environment_;
  ComRef<wv2::ICoreWebView2Controller> controller_;
  ComRef<wv2::ICoreWebView2> webview_;
};

}  // namespace velocis
