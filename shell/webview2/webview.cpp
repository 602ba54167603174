/*
 * Hosts the WebView2 view inside a parent window. load_webview2 clears the WEBVIEW2_ variables,
 * loads the client library by its path and wraps the library's entry in an EnvironmentFactory.
 * WebView::start saves the parent, factory and callbacks, then create_environment runs; its
 * completion handler keeps the environment, subscribes to browser exit where the runtime supports
 * it, and calls create_controller, whose completion runs attach to configure the view, register
 * handlers and open the page. Process failures are posted to the parent as webview_failed_message
 * and come back through process_failed on the window's thread, which reloads or remakes the view,
 * or waits for webview_released_message or the retry timer before browser_released builds a new
 * environment. views_closed_ lets suspend answers about a view that is gone be ignored.
 */
#include "shell/webview2/webview.h"

#include <shlwapi.h>

#include <atomic>
#include <cstdio>

#include "platform/win32/win32.h"
#include "shell/assets/page.h"
#include "shell/webview2/channel.h"

namespace velocis {

namespace {

using namespace wv2;

// IUnknown for the objects we hand to the view: one interface each, counted references.
template <class Interface, const IID& Iid>
class ComObject : public Interface {
 public:
  // Only IUnknown and the single Iid are answered, both with the same pointer, and the caller
  // receives its own reference as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // refs_ starts at 1, so whoever calls new owns the first reference; the ComRef that receives the
  // new object takes that reference. The count is atomic, so AddRef and Release calls on different
  // threads cannot lose a count.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected so that deletion goes only through Release; being virtual, it destroys the full
  // derived handler.
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// A handler whose Invoke calls a function: Handler<I, iid, Args...> for I::Invoke(Args...).
template <class Interface, const IID& Iid, class... Args>
class Handler final : public ComObject<Interface, Iid> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  // Arguments are forwarded unchanged, and the function's HRESULT becomes the answer to the
  // runtime.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(Args...)> fn_;
};

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     iid_environment_completed, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, iid_controller_completed,
                                    HRESULT, ICoreWebView2Controller*>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, iid_web_message_handler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler, iid_resource_handler, ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, iid_process_failed_handler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>;
using SuspendCompleted = Handler<ICoreWebView2TrySuspendCompletedHandler, iid_try_suspend_completed, HRESULT, BOOL>;
using BrowserExited = Handler<ICoreWebView2BrowserProcessExitedEventHandler, iid_browser_exited_handler,
                              ICoreWebView2Environment*, IUnknown*>;

// How long a failed browser's exit report is waited for: on a runtime without the report, a
// short pause before the data folder is used again; with it, a limit should it never come.
constexpr UINT retry_without_report_ms = 2000, retry_with_report_ms = 10000;

// Callers of the get_ methods free the result with CoTaskMemFree, so the copy must come from
// CoTaskMemAlloc; "abc" takes 4 wide characters including the terminator. Returns nullptr if
// allocation fails.
LPWSTR co_string(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// The browser arguments of the window configuration; everything else stays at its default.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions, iid_environment_options> {
 public:
  // Each getter hands out a fresh copy, and each setter stores its own copy, treating null as
  // empty.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return keep(arguments_, value); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return keep(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return give(target_, value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return keep(target_, value); }
  // Single sign-on is always reported off, and a request to turn it on is accepted without effect,
  // so the caller sees no error.
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  static HRESULT give(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = co_string(text);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT keep(std::wstring& text, LPCWSTR value) {
    text = value ? value : L"";
    return S_OK;
  }
  std::wstring arguments_ = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-gpu";
  std::wstring language_;
  // The runtime refuses options without a target version; this is the oldest runtime we accept.
  std::wstring target_ = win32::wide(oldest_webview2_runtime);
};

// Eight upper-case hex digits, for example E_FAIL becomes "0x80004005"; the 16-byte buffer holds
// the 10 characters and the terminator.
std::string hresult_text(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Takes a string the view allocated.
std::string take_string(LPWSTR text) {
  // Null gives an empty string. The string is freed here, so the caller must not free it again.
  if (text == nullptr) return {};
  std::string out = win32::narrow(text);
  CoTaskMemFree(text);
  return out;
}

}  // namespace

Result<EnvironmentFactory> load_webview2(const std::string& client_library, const std::wstring& user_data_folder) {
  // The runtime reads WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS,
  // WEBVIEW2_USER_DATA_FOLDER and more from the environment, which the user controls.
  std::vector<std::string> names;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of NUL-terminated entries ending with an empty one; each step skips an
    // entry and its terminator.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // The search starts at index 1, so for "=C:=C:\" the name is "=C:", which never matches the
      // WEBVIEW2_ prefix.
      auto equals = text.find(L'=', 1);  // "=C:=C:\" entries start with '='
      if (equals != std::wstring_view::npos) names.push_back(win32::narrow(text.substr(0, equals)));
    }
    FreeEnvironmentStringsW(block);
  }
  // Names are collected first and removed afterwards. Any removal that fails stops the load, so
  // the runtime never starts with such a variable still set.
  for (const auto& name : webview2_variables_to_clear(names))
    if (!SetEnvironmentVariableW(win32::wide(name).c_str(), nullptr))
      return fail("cannot remove " + name + " from the environment: " + os_error_text(GetLastError()));

  std::wstring path = win32::wide(client_library);
  // By full path; what it needs comes from its own folder and the system folder only.
  HMODULE library =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr)
    return fail("the Microsoft Edge WebView2 Runtime is damaged: " + client_library + " cannot be loaded (" +
                os_error_text(GetLastError()) +
                "). Repair the Microsoft Edge WebView2 Runtime, then start Velocis again.");
  // The entry is looked up by name and cast through void* to the expected signature.
  auto entry = reinterpret_cast<CreateEnvironmentInternal>(
      reinterpret_cast<void*>(GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (entry == nullptr)
    return fail("the Microsoft Edge WebView2 Runtime is damaged: " + client_library +
                " has no environment entry. Repair the Microsoft Edge WebView2 Runtime, then start Velocis again.");
  // user_data_folder is captured by value, so the pointer from c_str stays valid for as long as
  // the factory exists.
  return [entry, user_data_folder](ICoreWebView2EnvironmentOptions* options,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    return entry(TRUE, runtime_type_installed, user_data_folder.c_str(), options, done);
  };
}

Result<void> WebView::start(HWND parent, EnvironmentFactory create, WebViewCallbacks callbacks) {
  // These must be stored before create_environment runs, because its completion handler reads
  // parent_ and callbacks_.
  parent_ = parent;
  create_ = std::move(create);
  callbacks_ = std::move(callbacks);
  return create_environment();
}

Result<void> WebView::create_environment() {
  ComRef<ICoreWebView2EnvironmentOptions> options(new EnvironmentOptions);
  ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(
      new EnvironmentCompleted([this](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
        // A failure here goes to callbacks_.failed, because start has already returned; the
        // handler still answers S_OK.
        if (FAILED(hr) || environment == nullptr) {
          callbacks_.failed("the Microsoft Edge WebView2 Runtime could not start (" + hresult_text(hr) + ")");
          return S_OK;
        }
        // The environment is only borrowed for the duration of the call, so share takes a
        // reference of its own.
        environment_.share(environment);
        // Runtimes since 1.0.992 say when a failed browser has released the data folder.
        ComRef<ICoreWebView2Environment5> environment5;
        // Reset for each new environment, so the retry delay follows what this environment can
        // report.
        reports_exit_ = false;
        if (SUCCEEDED(environment->QueryInterface(iid_environment5, reinterpret_cast<void**>(environment5.out()))) &&
            environment5) {
          ComRef<ICoreWebView2BrowserProcessExitedEventHandler> on_exit(
              new BrowserExited([this](ICoreWebView2Environment*, IUnknown*) -> HRESULT {
                // Posted rather than handled here, so browser_released runs on the window's thread
                // once the window receives webview_released_message.
                PostMessageW(parent_, webview_released_message, 0, 0);
                return S_OK;
              }));
          EventRegistrationToken token{};
          // The token is not kept, so this handler is never removed explicitly.
          reports_exit_ = SUCCEEDED(environment5->add_BrowserProcessExited(on_exit.get(), &token));
        }
        create_controller();
        return S_OK;
      }));
  // A failure returned here means the handler will not run, so the error goes back to the caller
  // of start or browser_released.
  HRESULT hr = create_(options.get(), done.get());
  if (FAILED(hr)) return fail("the Microsoft Edge WebView2 Runtime could not start (" + hresult_text(hr) + ")");
  return {};
}

void WebView::create_controller() {
  ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> made(
      new ControllerCompleted([this](HRESULT hr, ICoreWebView2Controller* controller) -> HRESULT {
        // attach runs only with a successful result and a non-null controller; either way the
        // outcome goes to exactly one of ready or failed.
        auto attached = SUCCEEDED(hr) && controller != nullptr
                            ? attach(controller)
                            : Result<void>(fail("the web view could not be created (" + hresult_text(hr) + ")"));
        if (attached)
          callbacks_.ready();
        else
          callbacks_.failed(attached.error());
        return S_OK;
      }));
  HRESULT started = environment_->CreateCoreWebView2Controller(parent_, made.get());
  // create_controller returns nothing, so an immediate refusal is reported through
  // callbacks_.failed.
  if (FAILED(started)) callbacks_.failed("the web view could not be created (" + hresult_text(started) + ")");
}

void WebView::close_view() {
  // The view is dropped before its controller is closed. Counting closed views makes any pending
  // TrySuspend answer recognise that its view is gone.
  webview_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  unresponsive_reports_ = 0;
  suspended_ = false;  // the next view starts awake
  ++views_closed_;
}

bool WebView::may_recover(Recovery recovery, std::string_view again) {
  // The counter is tested before it is incremented: the first call per kind sees 0 and returns
  // true, while every later call reports `again` and returns false. The counters are never reset.
  if (recoveries_[recovery]++ == 0) return true;
  callbacks_.failed(std::string(again));
  return false;
}

// The page and its pending calls are gone in every case; the page asks again when it starts.
// A page that keeps failing ends the program with a clear error rather than a blank window.
void WebView::process_failed(int kind) {
  switch (kind) {
    case ProcessFailedKindBrowserProcessExited:
      // Repeated reports about the same browser exit, arriving while the wait is under way, are
      // ignored and do not use up a recovery.
      if (awaiting_release_) return;
      close_view();
      if (!may_recover(Restart, "the Microsoft Edge WebView2 Runtime's browser process failed again after a restart"))
        return;
      // A new browser on the same data folder fails while the old one still holds it.
      awaiting_release_ = true;
      // With exit reports, the timer is only a fallback after 10000 ms; without them, the 2000 ms
      // pause is the only signal. Whichever arrives first leads to browser_released.
      SetTimer(parent_, webview_retry_timer, reports_exit_ ? retry_with_report_ms : retry_without_report_ms, nullptr);
      return;
    case ProcessFailedKindRenderProcessExited:
      // The runtime shows its error page in the view; ours comes back in the same view.
      if (!webview_ || !may_recover(Reload, "the page's renderer process ended again after a reload")) return;
      if (auto opened = open_page(); !opened) callbacks_.failed(opened.error());
      return;
    case ProcessFailedKindRenderProcessUnresponsive:
      // Reported again and again while it hangs; a busy moment passes before the second.
      if (!webview_ || ++unresponsive_reports_ < 2) return;
      if (!may_recover(Remake, "the page stopped responding again after its view was made again")) return;
      close_view();
      // The new controller comes from the same environment; attach reopens the page once it is
      // ready.
      create_controller();
      return;
  }
}

void WebView::browser_released() {
  // Both the message and the timer may arrive; only the first one acts, and it cancels the timer.
  if (!awaiting_release_) return;
  awaiting_release_ = false;
  KillTimer(parent_, webview_retry_timer);
  // The old environment is released before a new one is made on the same data folder.
  environment_.reset();
  if (auto again = create_environment(); !again) callbacks_.failed(again.error());
}

Result<void> WebView::attach(ICoreWebView2Controller* controller) {
  // The controller is borrowed from the handler, so a reference is shared; out() lets
  // get_CoreWebView2 fill webview_ with an owned reference.
  controller_.share(controller);
  HRESULT hr = controller_->get_CoreWebView2(webview_.out());
  if (FAILED(hr) || !webview_) return fail("the web view could not be created (" + hresult_text(hr) + ")");

  ComRef<ICoreWebView2Settings> settings;
  // If the settings cannot be read, the view keeps its defaults and attaching still continues.
  if (SUCCEEDED(webview_->get_Settings(settings.out())) && settings) {
    settings->put_IsWebMessageEnabled(TRUE);
    // The page asks in its own dialogs: the browser's boxes could open behind the elevated window.
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    // With host objects off, the page reaches the program only through web messages.
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    // F5 or Ctrl+R would reload the page in the middle of an operation and drop its answers;
    // Ctrl+P, Alt+Left and the other browser keys have nothing to do here either.
    ComRef<ICoreWebView2Settings3> settings3;
    // Settings3 exists only on newer runtimes; older ones keep their accelerator keys.
    if (SUCCEEDED(settings->QueryInterface(iid_settings3, reinterpret_cast<void**>(settings3.out()))) && settings3)
      settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }

  EventRegistrationToken token{};
  ComRef<ICoreWebView2WebMessageReceivedEventHandler> on_message(
      new MessageReceived([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        LPWSTR source = nullptr, json = nullptr;
        // The source is read first, and it is passed with the JSON to callbacks_.message; if
        // either read fails, the message is dropped.
        if (FAILED(args->get_Source(&source))) return S_OK;
        std::string from = take_string(source);
        if (FAILED(args->get_WebMessageAsJson(&json))) return S_OK;
        callbacks_.message(from, take_string(json));
        return S_OK;
      }));
  hr = webview_->add_WebMessageReceived(on_message.get(), &token);
  if (FAILED(hr)) return fail("the web view refused its message channel (" + hresult_text(hr) + ")");

  ComRef<ICoreWebView2ProcessFailedEventHandler> on_failure(
      new ProcessFailed([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        ProcessFailedKind kind = ProcessFailedKindBrowserProcessExited;
        // Missing arguments are treated as a browser exit, which is the broadest recovery.
        if (args != nullptr) args->get_ProcessFailedKind(&kind);
        // Acting after the handler returns keeps the view alive for it.
        PostMessageW(parent_, webview_failed_message, static_cast<WPARAM>(kind), 0);
        return S_OK;
      }));
  hr = webview_->add_ProcessFailed(on_failure.get(), &token);
  if (FAILED(hr)) return fail("the web view refused its failure report (" + hresult_text(hr) + ")");

  ComRef<ICoreWebView2WebResourceRequestedEventHandler> on_request(new ResourceRequested(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); }));
  // Only requests under page_origin, in every resource context, reach serve.
  std::wstring filter = win32::wide(std::string(page_origin) + "/*");
  hr = webview_->AddWebResourceRequestedFilter(filter.c_str(), WebResourceContextAll);
  // The handler is registered only after the filter was accepted.
  if (SUCCEEDED(hr)) hr = webview_->add_WebResourceRequested(on_request.get(), &token);
  if (FAILED(hr)) return fail("the web view refused to serve the page (" + hresult_text(hr) + ")");

  // Bounds and visibility set before the view existed are applied now, so a view remade while
  // minimised stays hidden.
  set_bounds(bounds_);
  controller_->put_IsVisible(hidden_ ? FALSE : TRUE);
  return open_page();
}

Result<void> WebView::open_page() {
  std::wstring start = win32::wide(std::string(page_origin) + "/");
  // The start URL is served by serve from the embedded files.
  HRESULT hr = webview_->Navigate(start.c_str());
  if (FAILED(hr)) return fail("the web view could not open the page (" + hresult_text(hr) + ")");
  return {};
}

// Answers a request of the virtual host from the embedded page, with the window's policy.
HRESULT WebView::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  // If the request or its URI cannot be read, the handler returns without setting any response.
  if (FAILED(args->get_Request(request.out())) || !request || FAILED(request->get_Uri(&uri))) return S_OK;
  auto path = page_path_of(take_string(uri));
  // A URI outside the page, or a path with no embedded file, is answered with 404.
  const EmbeddedFile* file = path ? find_page_file(*path) : nullptr;
  ComRef<ICoreWebView2WebResourceResponse> response;
  if (file == nullptr) {
    environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"Content-Type: text/plain", response.out());
  } else {
    // SHCreateMemStream copies the bytes into a new stream, whose single reference the ComRef
    // owns.
    ComRef<IStream> body(SHCreateMemStream(file->bytes.data(), static_cast<UINT>(file->bytes.size())));
    std::wstring headers = win32::wide(page_response_headers(file->path));
    environment_->CreateWebResourceResponse(body.get(), 200, L"OK", headers.c_str(), response.out());
  }
  // If creating the response failed, nothing is set.
  if (response) args->put_Response(response.get());
  return S_OK;
}

void WebView::set_bounds(RECT bounds) {
  // Stored even without a controller, so that attach can apply it later.
  bounds_ = bounds;
  if (controller_) controller_->put_Bounds(bounds);
}

void WebView::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::hide() {
  // Recorded even without a controller, so that attach creates the view hidden.
  hidden_ = true;
  if (controller_) controller_->put_IsVisible(FALSE);
}

void WebView::suspend() {
  // Acts only on an existing, hidden view that is not already suspended, so hide must come first.
  if (!webview_ || !hidden_ || suspended_) return;
  ComRef<ICoreWebView2_19> webview19;
  // Both optional interfaces are probed; a runtime lacking ICoreWebView2_3 keeps the view merely
  // hidden.
  if (SUCCEEDED(webview_->QueryInterface(iid_webview19, reinterpret_cast<void**>(webview19.out()))) && webview19)
    webview19->put_MemoryUsageTargetLevel(MemoryUsageTargetLevelLow);
  ComRef<ICoreWebView2_3> webview3;
  if (FAILED(webview_->QueryInterface(iid_webview3, reinterpret_cast<void**>(webview3.out()))) || !webview3) return;
  ComRef<ICoreWebView2TrySuspendCompletedHandler> done(
      new SuspendCompleted([this, view = views_closed_](HRESULT hr, BOOL done) -> HRESULT {
        if (view != views_closed_) return S_OK;  // the view it was asked of is gone
        // Marked suspended only when the call succeeded and the runtime reports that it did
        // suspend.
        suspended_ = SUCCEEDED(hr) && done;
        // Shown again before the runtime answered: wake it at once.
        if (suspended_ && !hidden_) show();
        return S_OK;
      }));
  webview3->TrySuspend(done.get());
}

void WebView::show() {
  hidden_ = false;
  // hidden_ is cleared before this check, so a view attached later is made visible.
  if (!controller_ || !webview_) return;
  ComRef<ICoreWebView2_19> webview19;
  if (SUCCEEDED(webview_->QueryInterface(iid_webview19, reinterpret_cast<void**>(webview19.out()))) && webview19)
    webview19->put_MemoryUsageTargetLevel(MemoryUsageTargetLevelNormal);
  controller_->put_IsVisible(TRUE);  // which also resumes a suspended view
  ComRef<ICoreWebView2_3> webview3;
  // Resume is called only when the view was recorded as suspended.
  if (suspended_ && SUCCEEDED(webview_->QueryInterface(iid_webview3, reinterpret_cast<void**>(webview3.out()))) &&
      webview3)
    webview3->Resume();
  suspended_ = false;
}

void WebView::post_json(const std::string& json) {
  // With no view, the message is dropped rather than queued.
  if (webview_) webview_->PostWebMessageAsJson(win32::wide(json).c_str());
}

}  // namespace velocis
