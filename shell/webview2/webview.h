#pragma once

// Hosting the web view in the window: Windows only, kept to the COM calls.
#include <windows.h>

#include <functional>
#include <string>

#include "base/result.h"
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
  std::function<void()> ready;                                      // the page can be posted to
  std::function<void(std::string error)> failed;                    // the view could not start
  std::function<void(std::string_view source, std::string_view json)> message;  // from the page
};

// The documented loader entry, from WebView2Loader.dll beside velocis.exe (never from the
// search path: Velocis runs elevated).
Result<wv2::CreateEnvironmentWithOptions> load_webview2_loader();

// One web view filling the window's client area, the page served from the embedded assets.
class WebView {
 public:
  // Starts creating the environment and the controller; `callbacks` report the outcome on
  // the window's thread.
  Result<void> start(HWND parent, wv2::CreateEnvironmentWithOptions create, const std::wstring& browser_folder,
                     const std::wstring& user_data_folder, WebViewCallbacks callbacks);
  bool ready() const { return static_cast<bool>(webview_); }
  void set_bounds(RECT bounds);
  void parent_moved();
  void post_json(const std::string& json);

 private:
  Result<void> attach(wv2::ICoreWebView2Controller* controller);
  HRESULT serve(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
  WebViewCallbacks callbacks_;
  HWND parent_ = nullptr;
  RECT bounds_{};
  ComRef<wv2::ICoreWebView2Environment> environment_;
  ComRef<wv2::ICoreWebView2Controller> controller_;
  ComRef<wv2::ICoreWebView2> webview_;
};

}  // namespace velocis
