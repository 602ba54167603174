/*
 * Declares, by hand, the WebView2 COM interfaces, their IIDs, the event token and enums, and the
 * signature of the runtime's environment-creation entry, so other code can drive a WebView2 page
 * without an SDK header. Control runs from the entry function, which receives an options object
 * and a completion handler and answers later with an environment. The environment creates a
 * controller through another completion handler, the controller yields the view, and the view
 * yields settings and registers event handlers that each return a token. Newer abilities
 * (Environment5, ICoreWebView2_3, ICoreWebView2_19, Settings3) are reached by QueryInterface with
 * the matching IID. Each derived struct inherits its base's slots, so its first method lands just
 * after the base's last one.
 */
#pragma once

// Our own declarations of the WebView2 COM interfaces that velocis.exe uses, written from
// Microsoft's WebView2 Win32 reference (the 1.0 interfaces, first released with SDK
// 1.0.622.22; see docs/webview2.md). No SDK header is available to this build. A COM interface
// is a table of functions: every slot up to the last one we call is declared in its documented
// order, including the ones we never call, and each IID is the documented one.
#include <windows.h>
#include <objidl.h>

#include <cstdint>

namespace velocis::wv2 {

// Filled in by every add_ method and handed back by value to the matching remove_ method; a single
// 64-bit field keeps it the same size as the documented token, which matters because the remove_
// methods take it by value.
struct EventRegistrationToken {
  std::int64_t value;
};

// Only the enumerator this code needs is named; the add and remove filter methods take it. Since
// it is an int-based enum, the value crosses the call as a plain int.
enum WebResourceContext : int { WebResourceContextAll = 0 };

// {IID} as the documentation writes it, e.g. b96d755e-0319-4e92-a296-23436f46a1fc.
constexpr IID make_iid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d) {
  // Data1 to Data3 are stored as integers, while Data4 keeps the last two written groups as bytes
  // in written order, most significant first. With the example above, d = 0xa29623436f46a1fc, so d
  // >> 56 gives 0xa2, d >> 48 truncates to 0x96, and so on down to 0xfc. Being constexpr, every
  // IID below is built at compile time.
  return IID{
      a,
      b,
      c,
      {static_cast<unsigned char>(d >> 56), static_cast<unsigned char>(d >> 48), static_cast<unsigned char>(d >> 40),
       static_cast<unsigned char>(d >> 32), static_cast<unsigned char>(d >> 24), static_cast<unsigned char>(d >> 16),
       static_cast<unsigned char>(d >> 8), static_cast<unsigned char>(d)}};
}

// Each IID must match the struct named after it. QueryInterface with the wrong IID either fails or
// returns an interface whose slots differ from the struct it is cast to, and every later call
// would then reach the wrong method.
inline constexpr IID iid_environment = make_iid(0xb96d755e, 0x0319, 0x4e92, 0xa29623436f46a1fcull);
// Belongs to the options interface, which this side implements, so an implementation's
// QueryInterface is where this value has to be recognised.
inline constexpr IID iid_environment_options = make_iid(0x2fde08a8, 0x1e9a, 0x4766, 0x8c0595a9ceb9d1c5ull);
// Completion-handler IIDs, like this one and the controller's, name interfaces that receive
// results; they are not queried from the runtime's objects.
inline constexpr IID iid_environment_completed = make_iid(0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6b5124fee6cc14dull);
inline constexpr IID iid_controller = make_iid(0x4d00c0d1, 0x9434, 0x4eb6, 0x80788697a560334full);
inline constexpr IID iid_controller_completed = make_iid(0x6c4819f3, 0xc9b7, 0x4260, 0x8127c9f5bde7f68cull);
inline constexpr IID iid_webview = make_iid(0x76eceacb, 0x0462, 0x4d94, 0xac83423a6793775eull);
inline constexpr IID iid_settings = make_iid(0xe562e4f0, 0xd7fa, 0x43ac, 0x8d71c05150499f00ull);
inline constexpr IID iid_settings3 = make_iid(0xfdb5ab74, 0xaf33, 0x4854, 0x84f00a631deb5ebaull);
inline constexpr IID iid_process_failed_handler = make_iid(0x79e0aea4, 0x990b, 0x42d9, 0xaa1d0fcc2e5bc7f1ull);
inline constexpr IID iid_process_failed_args = make_iid(0x8155a9a4, 0x1474, 0x4a86, 0x8cae151b0fa6b8caull);
inline constexpr IID iid_web_message_handler = make_iid(0x57213f19, 0x00e6, 0x49fa, 0x8e07898ea01ecbd2ull);
inline constexpr IID iid_web_message_args = make_iid(0x0f99a40c, 0xe962, 0x4207, 0x9e92e3d542eff849ull);
inline constexpr IID iid_resource_handler = make_iid(0xab00b74c, 0x15f1, 0x4646, 0x80e8e76341d25d71ull);
inline constexpr IID iid_resource_args = make_iid(0x453e667f, 0x12c7, 0x49d4, 0xbe6dddbe7956f57aull);
inline constexpr IID iid_resource_request = make_iid(0x97055cd4, 0x512c, 0x4264, 0x8b5fe3f446cea6a5ull);
inline constexpr IID iid_resource_response = make_iid(0xaafcc94f, 0xfa27, 0x48fd, 0x97df830ef75aaec9ull);
// Later interfaces, from WebView2.idl of the WebView2 SDK (the published interface definitions,
// as the Win32 reference lists them): Environment5 since SDK 1.0.992.28.
inline constexpr IID iid_environment5 = make_iid(0x319e423d, 0xe0d7, 0x4b8d, 0x9254ae9475de9b17ull);
// Names the handler passed to add_BrowserProcessExited.
inline constexpr IID iid_browser_exited_handler = make_iid(0xfa504257, 0xa216, 0x4911, 0xa860fe8825712861ull);
// ICoreWebView2_3 since SDK 1.0.774.44, ICoreWebView2_19 since 1.0.2210.55.
inline constexpr IID iid_webview3 = make_iid(0xa0d6df20, 0x3b92, 0x416d, 0xaa0c437a9c727857ull);
// Names the handler TrySuspend answers through.
inline constexpr IID iid_try_suspend_completed = make_iid(0x00f206a7, 0x9d17, 0x4605, 0x91f64e8e4de192e3ull);
// The memory target setter is only reachable through a view queried with this IID.
inline constexpr IID iid_webview19 = make_iid(0x6921f954, 0x79b0, 0x437f, 0xa997c85811897c68ull);

// Forward declarations let the handler and environment structs take pointers to interfaces defined
// further down, for example Invoke below receiving an ICoreWebView2Environment before that struct
// is complete.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// Implemented by us: the environment reads the browser arguments from it.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  // Following COM convention for out strings, a get_ implementation allocates the returned string
  // with CoTaskMemAlloc and the caller frees it, so an implementation on this side must not return
  // a pointer to its own buffer.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // All eight slots must be implemented, even the ones this program never sets, because the caller
  // indexes into the table and a missing slot would shift every later one.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // The environment pointer is only usable when error is a success code; check error first.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  // Returns at once and reports the controller later through the handler's Invoke, so nothing may
  // rely on a controller right after this call.
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Builds a response from a content stream, an HTTP status code, a reason phrase and a header
  // block. The result is what put_Response on the resource-requested arguments accepts.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
  // Declared only to hold its slot; the handler is typed IUnknown because no code passes one, and
  // a pointer of any type keeps the table layout the same.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler,
                                                                   EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

// Raised once every process of the environment's browser has ended and the data folder is free.
struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
  // The args are left as IUnknown because nothing reads them; the event alone signals that the
  // data folder can be reused.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender, IUnknown* args) = 0;
};

// Environment2 adds CreateWebResourceRequest; Environment3 the composition controller and pointer
// info; Environment4 GetAutomationProviderForWindow; Environment5 BrowserProcessExited.
struct ICoreWebView2Environment5 : ICoreWebView2Environment {
  // The four methods from here up to add_BrowserProcessExited are declared only to hold their
  // slots; their loosely typed pointer arguments keep each slot's position.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* content,
                                                             LPCWSTR headers, IUnknown** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND parent, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(IUnknown** info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND hwnd, IUnknown** provider) = 0;
  // Callable only on a pointer obtained with iid_environment5; calling it through a plain
  // ICoreWebView2Environment would run past that table's end.
  virtual HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) = 0;
};

// get_CoreWebView2 is the last slot here, so every slot before it is declared, used or not, to
// keep its index right.
struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  // Hiding the controller through this setter is the step TrySuspend needs first, per the comment
  // on ICoreWebView2_3.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // Bounds are in the parent window's client coordinates and pass by value; the page is sized by
  // calling this on every layout change.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  // Needed after the parent window moves, so the view can reposition anything it places relative
  // to the screen.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts down this controller and its view; the interface pointers remain valid to release but
  // not to use.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Hands out the view that navigation, messaging, resource and failure events go through.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;
};

// The base settings table; later setters only exist on the Settings3 struct below, reached with
// iid_settings3.
struct ICoreWebView2Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// Settings2 (1.0.864.35 and later) adds the user agent; Settings3 the browser's accelerator keys.
struct ICoreWebView2Settings3 : ICoreWebView2Settings {
  // These two user-agent slots must stay ahead of the accelerator-key pair even though only the
  // latter may be set, or put_AreBrowserAcceleratorKeysEnabled would land on the wrong slot.
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

// COREWEBVIEW2_PROCESS_FAILED_KIND: the kinds this window acts on (frames, GPU, utility and
// other helpers are restarted by the browser itself).
enum ProcessFailedKind : int {
  // The values must equal the documented numbers because the runtime writes a raw int. The runtime
  // can also report kinds not named here, so any switch over this enum needs a default case.
  ProcessFailedKindBrowserProcessExited = 0,
  ProcessFailedKindRenderProcessExited = 1,
  ProcessFailedKindRenderProcessUnresponsive = 2,
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  // Only the first slot is declared. A prefix of the table is enough to make this call, but no
  // further args method may be added without declaring every slot before it.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  // The sender is the view whose process failed, so one handler can serve several views.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  // The source is the URI of the document that posted the message, and can be checked before the
  // message is trusted as coming from the expected page.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  // Fails when the page posted something other than a string; get_WebMessageAsJson above works for
  // any message.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  // The requested URI comes back as a caller-freed string, and serving a resource starts by
  // matching it.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) = 0;
};

// No slots beyond IUnknown are declared because this code never calls into a response; it only
// creates one and gives it back.
struct ICoreWebView2WebResourceResponse : IUnknown {};  // only handed back to the view

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // Setting a response here serves the request locally instead of letting it go to the network.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  // Declared to hold its slot so get_ResourceContext lands right; a handler that answers
  // synchronously never calls it.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(WebResourceContext* context) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  // Runs only for URIs matched by a filter added with AddWebResourceRequestedFilter.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// Only a few slots here are called, but all of them are declared in order up to
// remove_WindowCloseRequested, the last one the derived structs build on.
struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  // Typed with the real handler so the failure path gets compile-time checking; unused events take
  // IUnknown.
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* stream, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The string must be valid JSON; on the page it arrives as an already-parsed value, unlike
  // PostWebMessageAsString.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  // Registers the handler that receives messages the page posts; the token it writes is needed
  // later to remove it.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR params, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* pid) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event, IUnknown** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown* handler,
                                                                         EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;
  // Receives nothing until AddWebResourceRequestedFilter has named at least one URI pattern.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // The filter pattern and context must match on remove exactly as they were added.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2TrySuspendCompletedHandler : IUnknown {
  // Suspended reports whether the page really went to sleep; a success error code with suspended
  // FALSE means it kept running.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, BOOL suspended) = 0;
};

// ICoreWebView2_2's seven methods, then _3's: TrySuspend needs the controller hidden first.
struct ICoreWebView2_3 : ICoreWebView2 {
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(IUnknown* handler,
                                                                    EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(IUnknown* request) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown** manager) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
  // Reports its result later through the handler rather than on return.
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) = 0;
  // Wakes a suspended page; showing the controller again also has that effect.
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* suspended) = 0;
  // Maps a host name to a local folder so the page can load files under that host without a web
  // server; access is the documented access-kind value as a plain int.
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR folder, int access) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host) = 0;
};

// COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL.
enum MemoryUsageTargetLevel : int { MemoryUsageTargetLevelNormal = 0, MemoryUsageTargetLevelLow = 1 };

// ICoreWebView2_4 to _18 (44 + 2 methods, none called here), then _19's memory target.
struct ICoreWebView2_19 : ICoreWebView2_3 {
  // _4
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(IUnknown* handler, EventRegistrationToken* token) = 0;
  // Every slot from here up to _18 is declared only to hold its place. put_MemoryUsageTargetLevel
  // is reached by index, so removing, reordering or adding a line anywhere above it would send
  // that call to a different method.
  virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;
  // _5
  virtual HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(IUnknown* handler,
                                                                   EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken token) = 0;
  // _6, _7
  virtual HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR path, IUnknown* settings, IUnknown* handler) = 0;
  // _8
  virtual HRESULT STDMETHODCALLTYPE add_IsMutedChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(IUnknown* handler,
                                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* value) = 0;
  // _9
  virtual HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(IUnknown* handler,
                                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(int* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(int value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT value) = 0;
  // _10, _11
  virtual HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(IUnknown* handler,
                                                                     EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(LPCWSTR session, LPCWSTR method,
                                                                         LPCWSTR params, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) = 0;
  // _12, _13
  virtual HRESULT STDMETHODCALLTYPE add_StatusBarTextChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Profile(IUnknown** profile) = 0;
  // _14
  virtual HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(IUnknown* handler,
                                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(IUnknown* handler) = 0;
  // _15
  virtual HRESULT STDMETHODCALLTYPE add_FaviconChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFavicon(int format, IUnknown* handler) = 0;
  // _16, _17
  virtual HRESULT STDMETHODCALLTYPE Print(IUnknown* settings, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowPrintUI(int dialog) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrintToPdfStream(IUnknown* settings, IUnknown* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(IUnknown* buffer, int access, LPCWSTR json) = 0;
  // _18
  virtual HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(IUnknown* handler,
                                                                   EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken token) = 0;
  // _19
  virtual HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(MemoryUsageTargetLevel* level) = 0;
  // Low asks the runtime to trim the page's memory, for example while the window is hidden; Normal
  // undoes it. Only callable on a view queried with iid_webview19.
  virtual HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(MemoryUsageTargetLevel level) = 0;
};

// The runtime client library's entry (EmbeddedBrowserWebView.dll), which the SDK loader calls
// once it has found the runtime: the first argument is 1, the runtime type 0 for an installed
// (Evergreen) runtime and 1 for a fixed-version folder. It answers through the handler later,
// on the calling thread's message loop, as the documented entry does.
using CreateEnvironmentInternal =
    HRESULT(STDAPICALLTYPE*)(BOOL, int runtime_type, LPCWSTR user_data_folder, IUnknown* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// The only runtime type given a name here, passed as runtime_type to the entry function.
inline constexpr int runtime_type_installed = 0;

}  // namespace velocis::wv2
