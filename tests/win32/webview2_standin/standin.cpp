// A stand-in for the WebView2 runtime's client library (EmbeddedBrowserWebView.dll), for the
// Wine tests of velocis.exe. It plays a scripted page against the window and writes what it saw
// to a transcript (VELOCIS_STANDIN_TRANSCRIPT) that tests/win32/window_test.sh checks.
//
// Its objects are built from tables of vtable slots of its own, not from the program's
// declarations (shell/webview2/webview2_com.h), so a slot that the program declares in the wrong
// place calls the wrong function here and shows in the transcript. The slot numbers follow the
// interface order of WebView2.idl in Microsoft's WebView2 SDK (as the idl2go project generates
// it into its webview2 Go bindings): IUnknown takes slots 0-2, and each interface's members
// follow in their declared order.
#include <windows.h>
#include <aclapi.h>
#include <objidl.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- the transcript ------------------------------------------------------------------------

std::string narrow(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

std::wstring setting(const wchar_t* name) {
  wchar_t value[1024];
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

void note(const std::string& line) {
  static std::wstring path = setting(L"VELOCIS_STANDIN_TRANSCRIPT");
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// ---- objects from slot tables ----------------------------------------------------------------

// Every object starts with its table; `name` says which interface it plays.
struct Object {
  void** vtable;
  const char* name;
  LONG refs;
};

template <int Slot>
HRESULT STDMETHODCALLTYPE unexpected_slot(Object* self) {
  note(std::string("unexpected call: ") + self->name + " slot " + std::to_string(Slot));
  return E_NOTIMPL;
}

template <int... Slots>
void fill_unexpected(void** table, std::integer_sequence<int, Slots...>) {
  ((table[Slots] = reinterpret_cast<void*>(&unexpected_slot<Slots>)), ...);
}

constexpr int table_size = 128;

HRESULT STDMETHODCALLTYPE add_ref_of(Object* self) { return InterlockedIncrement(&self->refs); }
HRESULT STDMETHODCALLTYPE release_of(Object* self) { return InterlockedDecrement(&self->refs); }  // kept for the run

// IIDs as WebView2.idl gives them, and IUnknown's.
constexpr IID iid(unsigned long a, unsigned short b, unsigned short c, unsigned long long d) {
  return IID{
      a,
      b,
      c,
      {static_cast<unsigned char>(d >> 56), static_cast<unsigned char>(d >> 48), static_cast<unsigned char>(d >> 40),
       static_cast<unsigned char>(d >> 32), static_cast<unsigned char>(d >> 24), static_cast<unsigned char>(d >> 16),
       static_cast<unsigned char>(d >> 8), static_cast<unsigned char>(d)}};
}
const IID unknown_iid = iid(0x00000000, 0x0000, 0x0000, 0xC000000000000046ull);
const IID settings_iid = iid(0xe562e4f0, 0xd7fa, 0x43ac, 0x8d71c05150499f00ull);
const IID settings3_iid = iid(0xfdb5ab74, 0xaf33, 0x4854, 0x84f00a631deb5ebaull);
const IID environment5_iid = iid(0x319e423d, 0xe0d7, 0x4b8d, 0x9254ae9475de9b17ull);
const IID webview3_iid = iid(0xa0d6df20, 0x3b92, 0x416d, 0xaa0c437a9c727857ull);
const IID webview19_iid = iid(0x6921f954, 0x79b0, 0x437f, 0xa997c85811897c68ull);

struct Table {
  void* slots[table_size];
  std::vector<IID> iids;
};

HRESULT STDMETHODCALLTYPE query_of(Object* self, REFIID wanted, void** out);

Table* make_table(std::vector<IID> iids, std::map<int, void*> slots) {
  auto* table = new Table;
  fill_unexpected(table->slots, std::make_integer_sequence<int, table_size>());
  table->slots[0] = reinterpret_cast<void*>(&query_of);
  table->slots[1] = reinterpret_cast<void*>(&add_ref_of);
  table->slots[2] = reinterpret_cast<void*>(&release_of);
  for (auto [slot, fn] : slots) table->slots[slot] = fn;
  table->iids = std::move(iids);
  table->iids.push_back(unknown_iid);
  return table;
}

std::map<void**, Table*>& tables() {
  static std::map<void**, Table*> all;
  return all;
}

HRESULT STDMETHODCALLTYPE query_of(Object* self, REFIID wanted, void** out) {
  for (const auto& one : tables()[self->vtable]->iids)
    if (IsEqualIID(one, wanted)) {
      *out = self;
      add_ref_of(self);
      return S_OK;
    }
  if (IsEqualIID(wanted, settings3_iid)) note("settings: asked for Settings3 of " + std::string(self->name));
  *out = nullptr;
  return E_NOINTERFACE;
}

Object* make_object(const char* name, Table* table) {
  auto* object = new Object{table->slots, name, 1};
  tables()[table->slots] = table;
  return object;
}

// Calls slot `slot` of a COM object that velocis.exe made, with the system calling convention.
template <class... Args>
HRESULT call(void* object, int slot, Args... args) {
  auto fn = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, Args...)>((*static_cast<void***>(object))[slot]);
  return fn(object, args...);
}

// Velocis's own IUnknown: AddRef is slot 1, Release slot 2.
void keep(void* object) { call(object, 1); }

// ---- the scripted page -----------------------------------------------------------------------

std::vector<std::function<void()>> steps;
std::size_t next_step = 0;
bool stepping = false;
HWND parent_window = nullptr;
DWORD window_thread = 0;
void* message_handler = nullptr;
void* resource_handler = nullptr;
void* failure_handler = nullptr;
void* browser_exit_handler = nullptr;  // Environment5's BrowserProcessExited
std::wstring filter;
int environments_made = 0;
int controllers_made = 0;
int navigations = 0;
bool browser_exit_reported = false;
int failed_kind = 0;  // what the next ProcessFailed reports
bool suspended = false;
bool visible = false;
std::map<int, std::string> answers;
std::string boost_event;
std::string window_state = "none";  // the payload of the last "window-state" event, until read
std::wstring scenario;

// One step per tick of a thread timer, so that every call reaches velocis.exe from its own
// message loop, as the browser's events do.
void CALLBACK run_next(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (next_step < steps.size()) {
    stepping = true;
    auto step = steps[next_step++];
    step();
    stepping = false;
  }
  if (next_step < steps.size()) SetTimer(nullptr, 0, 20, run_next);
}

// Runs `step` again before anything else queued (a step that waits for something).
void again(std::function<void()> step) { steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(next_step), step); }

// Runs `step` next, before anything queued (an answer the runtime gives on its own).
void soon(std::function<void()> step) {
  bool idle = !stepping && next_step >= steps.size();
  again(step);
  if (idle) SetTimer(nullptr, 0, 20, run_next);
}

void play(std::vector<std::function<void()>> more) {
  bool idle = !stepping && next_step >= steps.size();
  steps.insert(steps.end(), more.begin(), more.end());
  if (idle) SetTimer(nullptr, 0, 20, run_next);
}

LPWSTR co_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

Object* environment = nullptr;
Object* controller = nullptr;
Object* webview = nullptr;
Object* settings = nullptr;

// The answer a response carries.
struct Response {
  int status = 0;
  std::string reason, headers, body;
};
std::map<Object*, Response> responses;

// Environment (ICoreWebView2Environment): 3 CreateCoreWebView2Controller, 4 CreateWebResourceResponse.
HRESULT STDMETHODCALLTYPE create_controller(Object*, HWND parent, void* handler) {
  parent_window = parent;
  window_thread = GetCurrentThreadId();
  ++controllers_made;
  note(std::string("controller: for a window of class ") + [&] {
    wchar_t name[64] = L"";
    GetClassNameW(parent, name, 64);
    return narrow(name);
  }());
  keep(handler);
  play({[handler] { call(handler, 3, S_OK, controller); }});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE create_response(Object*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                          Object** out) {
  static Table* table = make_table({}, {});
  Response response{status, narrow(reason), narrow(headers), {}};
  if (content != nullptr) {
    char buffer[65536];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) response.body.append(buffer, read);
  }
  *out = make_object("WebResourceResponse", table);
  responses[*out] = response;
  return S_OK;
}

// Controller (ICoreWebView2Controller): 4 put_IsVisible, 6 put_Bounds, 23
// NotifyParentWindowPositionChanged, 24 Close, 25 get_CoreWebView2.
HRESULT STDMETHODCALLTYPE put_visible(Object*, BOOL value) {
  visible = value != FALSE;
  if (visible) suspended = false;  // a view shown again resumes
  note(std::string("controller: visible ") + (visible ? "yes" : "no"));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE put_bounds(Object*, RECT bounds) {
  static bool once = false;
  if (!once && bounds.right > bounds.left) note("controller: bounds set");
  once = once || bounds.right > bounds.left;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE parent_moved(Object*) { return S_OK; }
HRESULT STDMETHODCALLTYPE close_controller(Object*) {
  note("controller: closed");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE get_webview(Object*, Object** out) {
  *out = webview;
  add_ref_of(webview);
  return S_OK;
}

// Settings (ICoreWebView2Settings, 2 and 3): the puts of 1.0 at 4, 6, …, 20; Settings2's user
// agent at 21/22; Settings3's accelerator keys at 23/24.
template <int Slot>
HRESULT STDMETHODCALLTYPE put_setting(Object*, BOOL value) {
  static const std::map<int, const char*> names = {{4, "IsScriptEnabled"},
                                                   {6, "IsWebMessageEnabled"},
                                                   {8, "AreDefaultScriptDialogsEnabled"},
                                                   {10, "IsStatusBarEnabled"},
                                                   {12, "AreDevToolsEnabled"},
                                                   {14, "AreDefaultContextMenusEnabled"},
                                                   {16, "AreHostObjectsAllowed"},
                                                   {18, "IsZoomControlEnabled"},
                                                   {20, "IsBuiltInErrorPageEnabled"},
                                                   {24, "AreBrowserAcceleratorKeysEnabled"}};
  note(std::string("setting: ") + names.at(Slot) + " " + (value ? "TRUE" : "FALSE"));
  return S_OK;
}

// Request (ICoreWebView2WebResourceRequest): 3 get_Uri. Arguments
// (ICoreWebView2WebResourceRequestedEventArgs): 3 get_Request, 5 put_Response.
struct RequestState {
  std::wstring uri;
  Object* response = nullptr;
};
std::map<Object*, RequestState> requests;  // by request and by arguments object

HRESULT STDMETHODCALLTYPE get_uri(Object* self, LPWSTR* out) {
  *out = co_string(requests[self].uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE get_request(Object* self, Object** out) {
  static Table* table = make_table({}, {{3, reinterpret_cast<void*>(&get_uri)}});
  *out = make_object("WebResourceRequest", table);
  requests[*out].uri = requests[self].uri;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE put_response(Object* self, Object* response) {
  requests[self].response = response;
  return S_OK;
}

// Message arguments (ICoreWebView2WebMessageReceivedEventArgs): 3 get_Source, 4 get_WebMessageAsJson.
struct MessageState {
  std::wstring source, json;
};
std::map<Object*, MessageState> messages;
HRESULT STDMETHODCALLTYPE get_message_source(Object* self, LPWSTR* out) {
  *out = co_string(messages[self].source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE get_message_json(Object* self, LPWSTR* out) {
  *out = co_string(messages[self].json);
  return S_OK;
}

// Failure arguments (ICoreWebView2ProcessFailedEventArgs): 3 get_ProcessFailedKind, whose
// values are COREWEBVIEW2_PROCESS_FAILED_KIND's: 0 the browser process exited, 1 the page's
// render process exited, 2 it is unresponsive.
HRESULT STDMETHODCALLTYPE get_failed_kind(Object*, int* kind) {
  *kind = failed_kind;
  return S_OK;
}

// Environment5: 12 add_BrowserProcessExited (after Environment's 3-7, Environment2's 8,
// Environment3's 9-10 and Environment4's 11).
HRESULT STDMETHODCALLTYPE add_browser_exit(Object*, void* handler, std::int64_t* token) {
  keep(handler);
  browser_exit_handler = handler;
  *token = 4;
  note("events: BrowserProcessExited handler added");
  return S_OK;
}

bool matches_filter(const std::wstring& uri) {
  if (filter.empty()) return false;
  if (filter.back() == L'*') return uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0;
  return uri == filter;
}

// Asks for one resource as the browser would, through the filter, and writes what came back.
std::string request(const std::wstring& uri) {
  if (!matches_filter(uri)) {
    note("request " + narrow(uri.c_str()) + ": not offered to Velocis (outside its filter)");
    return {};
  }
  static Table* table =
      make_table({}, {{3, reinterpret_cast<void*>(&get_request)}, {5, reinterpret_cast<void*>(&put_response)}});
  Object* args = make_object("WebResourceRequestedEventArgs", table);
  requests[args].uri = uri;
  call(resource_handler, 3, webview, args);
  Object* response = requests[args].response;
  if (response == nullptr) {
    note("request " + narrow(uri.c_str()) + ": no response");
    return {};
  }
  const Response& r = responses[response];
  static int bodies = 0;
  std::string body_file = narrow(setting(L"VELOCIS_STANDIN_BODIES").c_str()) + "\\body-" + std::to_string(++bodies);
  HANDLE file =
      CreateFileW(wide(body_file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, r.body.data(), static_cast<DWORD>(r.body.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string headers = r.headers;
  for (auto& c : headers)
    if (c == '\r' || c == '\n') c = '|';
  note("request " + narrow(uri.c_str()) + ": " + std::to_string(r.status) + " " + r.reason + " [" + headers +
       "] body-" + std::to_string(bodies) + " " + std::to_string(r.body.size()) + " bytes");
  return r.body;
}

void send_message(const std::wstring& source, const std::wstring& json) {
  static Table* table = make_table(
      {}, {{3, reinterpret_cast<void*>(&get_message_source)}, {4, reinterpret_cast<void*>(&get_message_json)}});
  Object* args = make_object("WebMessageReceivedEventArgs", table);
  messages[args] = {source, json};
  call(message_handler, 3, webview, args);
}

// The page's assets as index.html names them ("./assets/…" or "/assets/…"), as paths below the root.
std::vector<std::string> assets_of(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t at = html.find("assets/"); at != std::string::npos; at = html.find("assets/", at + 1)) {
    if (at == 0 || (html[at - 1] != '/' && html[at - 1] != '"')) continue;
    auto end = html.find('"', at);
    if (end != std::string::npos) out.push_back("/" + html.substr(at, end - at));
  }
  return out;
}

void fail_process(int kind) {
  static Table* table = make_table({}, {{3, reinterpret_cast<void*>(&get_failed_kind)}});
  failed_kind = kind;
  call(failure_handler, 3, webview, make_object("ProcessFailedEventArgs", table));
}

// The runtime reports the browser's exit once its processes are gone and the data folder is
// released, a while after ProcessFailed: a view made again before then would find it in use.
void report_browser_exit() {
  static int waited = 0;
  if (++waited < 10) {
    again(report_browser_exit);
    return;
  }
  waited = 0;
  browser_exit_reported = true;
  if (browser_exit_handler == nullptr) {
    note("browser exit: no BrowserProcessExited handler to report to");
    return;
  }
  note("browser exit reported");
  static Table* table = make_table({}, {});
  call(browser_exit_handler, 3, environment, make_object("BrowserProcessExitedEventArgs", table));
}

void fail_browser(const char* why) {
  note(std::string("browser process fails: ") + why);
  browser_exit_reported = false;
  fail_process(0);
  play({report_browser_exit});
}

const std::wstring origin = L"https://velocis.localhost";

PROCESS_INFORMATION game{};

void start_game() {
  std::wstring folder = setting(L"VELOCIS_STANDIN_BODIES");
  std::wstring exe = folder.substr(0, folder.find_last_of(L'\\')) + L"\\velocis-game.exe";
  std::wstring line = L"\"" + exe + L"\" --stay 30";
  STARTUPINFOW startup{sizeof startup};
  bool started =
      CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &game);
  note(std::string("game: ") + (started ? "started" : "could not start"));
}

void end_game() {
  if (game.hProcess == nullptr) return;
  TerminateProcess(game.hProcess, 0);
  WaitForSingleObject(game.hProcess, 10000);
  CloseHandle(game.hProcess);
  CloseHandle(game.hThread);
  game = {};
}

void wait_for_boost() {
  static int tries = 0;
  if (boost_event.empty() && ++tries < 750) {  // 15 s at most: the watcher looks every 3 s
    again(wait_for_boost);
    return;
  }
  note(boost_event.empty() ? "boost-event: none reached the page" : "boost-event reached the page: " + boost_event);
  end_game();
}

void close_when_answered() {
  static int tries = 0;
  if (answers.count(2) == 0 && ++tries < 1500) {  // 30 s at most
    again(close_when_answered);
    return;
  }
  note("closing the window");
  PostMessageW(parent_window, WM_CLOSE, 0, 0);
}

// The page's renderer crashes, is reloaded, hangs (reported twice, the view is made again), and
// crashes again: Velocis ends with a clear error.
void crash_page() {
  if (navigations == 1) {
    note("render process exits");
    fail_process(1);
  } else if (navigations == 2) {
    note("render process unresponsive: first report");
    fail_process(2);
    play({[] {
      note("after one unresponsive report: navigation #" + std::to_string(navigations) + ", controller #" +
           std::to_string(controllers_made));
      note("render process unresponsive: second report");
      fail_process(2);
    }});
  } else {
    note("render process exits again");
    fail_process(1);
  }
}

// Minimised from outside (the taskbar): the view is hidden, then suspended once the page is
// quiet; the boost watcher goes on meanwhile (it raises the game it boosts), and what it tells
// the page waits until the window is restored.
void wait_for(const char* what, std::function<bool()> done, int limit_steps) {
  struct Wait {
    const char* what;
    std::function<bool()> done;
    int left;
    void operator()() {
      if (!done() && --left > 0) {
        again(*this);
        return;
      }
      note(std::string(done() ? "reached: " : "gave up waiting: ") + what);
    }
  };
  play({Wait{what, std::move(done), limit_steps}});
}

std::vector<std::function<void()>> minimized_page() {
  return {
      [] {
        send_message(
            origin,
            LR"({"id": 1, "command": "boost_set", "args": {"config": {"enabled": true, "games": ["velocis-game.exe"], "close_apps": []}}})");
      },
      [] {
        note("minimised from outside");
        ShowWindow(parent_window, SW_MINIMIZE);
        wait_for("suspended", [] { return suspended; }, 750);  // 15 s at most
        play({[] {
          start_game();
          wait_for(
              "the game raised by the boost while the page is suspended",
              [] { return game.hProcess != nullptr && GetPriorityClass(game.hProcess) == HIGH_PRIORITY_CLASS; }, 750);
          play({[] {
            note(std::string("still suspended: ") + (suspended ? "yes" : "no"));
            note("restored from outside");
            boost_event.clear();  // what the watcher said before (a boost the last run left) was heard
            ShowWindow(parent_window, SW_RESTORE);
            play({wait_for_boost, [] {
                    note("closing the window");
                    PostMessageW(parent_window, WM_CLOSE, 0, 0);
                  }});
          }});
        }});
      },
  };
}

// The browser fails while the minimised page is suspended: the view made again must take
// messages, although the window is still minimised.
std::vector<std::function<void()>> suspended_then_failed() {
  if (navigations == 1)
    return {[] {
      ShowWindow(parent_window, SW_MINIMIZE);
      wait_for("suspended", [] { return suspended; }, 750);
      play({[] { fail_browser("while suspended"); }});
    }};
  return {[] {
    send_message(origin, LR"({"id": 5, "command": "is_admin"})");
    wait_for("the answer to the new view's first call", [] { return answers.count(5) > 0; }, 500);
    play({[] {
      note("closing the window");
      PostMessageW(parent_window, WM_CLOSE, 0, 0);
    }});
  }};
}

// Restarted as administrator: the page asks (with args naming another program, which must not
// count); the window answers, then closes on its own.
std::vector<std::function<void()>> restart_page() {
  return {[] {
    note("first: command line " + narrow(GetCommandLineW()));
    send_message(origin,
                 LR"({"id": 1, "command": "window.restart_as_admin", "args": {"file": "C:\\windows\\notepad.exe"}})");
  }};
}

std::vector<std::function<void()>> messages_of_the_page() {
  std::vector<std::function<void()>> page;
  if (scenario == L"minimized") return minimized_page();
  if (scenario == L"restart") return restart_page();
  if (scenario == L"suspended-fail") return suspended_then_failed();
  if (scenario == L"fail") {
    page.push_back([] { fail_browser(environments_made == 1 ? "first" : "second"); });
    return page;
  }
  if (scenario == L"crash") {
    page.push_back(crash_page);
    return page;
  }
  const std::pair<std::wstring, std::wstring> sent[] = {
      {origin, LR"({"id": 1, "command": "is_admin"})"},
      {origin, LR"({"id": 2, "command": "system_scan"})"},
      {origin, LR"({"id": 3, "command": "no_such_command"})"},
      {origin, LR"({"id": 4, "command": )"},
      {origin, LR"({"id": 5, "command": "list_tweaks", "args": [1]})"},
      {L"https://elsewhere.example", LR"({"id": 6, "command": "is_admin"})"},
      {origin, LR"({"id": 7, "command": "update_check"})"},
  };
  for (const auto& [source, json] : sent)
    page.push_back([source, json] {
      note("message from " + narrow(source.c_str()) + ": " + narrow(json.c_str()));
      send_message(source, json);
    });
  page.push_back([] { send_message(origin, LR"({"id": 8, "command": "window.minimize"})"); });
  page.push_back([] { note(std::string("window: minimized ") + (IsIconic(parent_window) ? "yes" : "no")); });
  page.push_back([] { send_message(origin, LR"({"id": 9, "command": "window.toggle_maximize"})"); });
  page.push_back([] { note(std::string("window: maximized ") + (IsZoomed(parent_window) ? "yes" : "no")); });
  // What the page hears of the window's state: after its own toggle, and after changes made
  // outside the page (as Win+Down and Win+Up do), each read once.
  auto heard = [](const char* after) {
    return [after] {
      note(std::string("window-state after ") + after + ": " + window_state);
      window_state = "none";
    };
  };
  page.push_back(heard("the toggle"));
  page.push_back([] { ShowWindow(parent_window, SW_RESTORE); });
  page.push_back(heard("a restore from outside"));
  page.push_back([] { ShowWindow(parent_window, SW_MAXIMIZE); });
  page.push_back(heard("a maximise from outside"));
  page.push_back([] { send_message(origin, LR"({"id": 11, "command": "window.state"})"); });
  // Game Boost: the page lists a game, the game starts, and the watcher's event reaches the page.
  page.push_back([] {
    send_message(
        origin,
        LR"({"id": 10, "command": "boost_set", "args": {"config": {"enabled": true, "games": ["velocis-game.exe"], "close_apps": []}}})");
  });
  page.push_back(start_game);
  page.push_back(wait_for_boost);
  // The background command answers when it is done; then the page is closed as a user would.
  page.push_back(close_when_answered);
  return page;
}

// The document first, then what it names, an unknown file and another host; then the page talks.
void play_page() {
  play({[] {
    std::string html = request(origin + L"/");
    std::vector<std::function<void()>> more;
    for (const auto& asset : assets_of(html)) more.push_back([asset] { request(origin + wide(asset)); });
    more.push_back([] { request(origin + L"/assets/no-such-file.js"); });
    more.push_back([] { request(L"https://elsewhere.example/index.html"); });
    auto talk = messages_of_the_page();
    more.insert(more.end(), talk.begin(), talk.end());
    play(more);
  }});
}

// CoreWebView2 (ICoreWebView2): 3 get_Settings, 5 Navigate, 25 add_ProcessFailed, 32
// PostWebMessageAsJson, 34 add_WebMessageReceived, 55 add_WebResourceRequested, 57
// AddWebResourceRequestedFilter.
HRESULT STDMETHODCALLTYPE get_settings(Object*, Object** out) {
  *out = settings;
  add_ref_of(settings);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigate(Object*, LPCWSTR uri) {
  note("navigate: " + narrow(uri));
  note("navigation #" + std::to_string(++navigations) + " (controller #" + std::to_string(controllers_made) +
       ", environment #" + std::to_string(environments_made) + ")");
  play_page();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE add_failure(Object*, void* handler, std::int64_t* token) {
  keep(handler);
  failure_handler = handler;
  *token = 3;
  note("events: ProcessFailed handler added");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE post_json(Object*, LPCWSTR json) {
  std::string text = narrow(json);
  if (suspended) note("post while suspended: " + text);
  auto id_at = text.find("\"id\":");
  if (id_at != std::string::npos) answers[std::atoi(text.c_str() + id_at + 5)] = text;
  if (text.find("\"event\":\"boost-event\"") != std::string::npos && boost_event.empty()) boost_event = text;
  if (text.find("\"event\":\"window-state\"") != std::string::npos)
    window_state = text.substr(text.find("\"payload\":") + 10, text.size() - text.find("\"payload\":") - 11);
  note(std::string("post") +
       (GetCurrentThreadId() == window_thread ? " on the window thread: " : " on ANOTHER thread: ") + text);
  return S_OK;
}
// CoreWebView2_3 (after ICoreWebView2's 3-60 and ICoreWebView2_2's 61-67): 68 TrySuspend, 69
// Resume. CoreWebView2_19 (after _4 to _18's 73-118): 120 put_MemoryUsageTargetLevel.
HRESULT STDMETHODCALLTYPE try_suspend(Object*, void* handler) {
  if (visible) {
    note("TrySuspend while visible: refused");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // as the runtime answers
  }
  note("TrySuspend");
  keep(handler);
  // Answered on the next tick, before whatever waits for it.
  soon([handler] {
    suspended = !visible;
    call(handler, 3, S_OK, suspended ? TRUE : FALSE);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resume(Object*) {
  suspended = false;
  note("Resume");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE put_memory_target(Object*, int level) {
  note(std::string("memory target: ") + (level == 1 ? "low" : level == 0 ? "normal" : std::to_string(level)));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE add_message(Object*, void* handler, std::int64_t* token) {
  keep(handler);
  message_handler = handler;
  *token = 1;
  note("events: WebMessageReceived handler added");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE add_resource(Object*, void* handler, std::int64_t* token) {
  keep(handler);
  resource_handler = handler;
  *token = 2;
  note("events: WebResourceRequested handler added");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE add_filter(Object*, LPCWSTR uri, int context) {
  filter = uri;
  note("filter: " + narrow(uri) + " context " + std::to_string(context));
  return S_OK;
}

void make_objects() {
  static Table* environment_table = make_table({environment5_iid}, {{3, reinterpret_cast<void*>(&create_controller)},
                                                                    {4, reinterpret_cast<void*>(&create_response)},
                                                                    {12, reinterpret_cast<void*>(&add_browser_exit)}});
  static Table* controller_table = make_table({}, {{4, reinterpret_cast<void*>(&put_visible)},
                                                   {6, reinterpret_cast<void*>(&put_bounds)},
                                                   {23, reinterpret_cast<void*>(&parent_moved)},
                                                   {24, reinterpret_cast<void*>(&close_controller)},
                                                   {25, reinterpret_cast<void*>(&get_webview)}});
  static Table* webview_table =
      make_table({webview3_iid, webview19_iid}, {{3, reinterpret_cast<void*>(&get_settings)},
                                                 {5, reinterpret_cast<void*>(&navigate)},
                                                 {25, reinterpret_cast<void*>(&add_failure)},
                                                 {32, reinterpret_cast<void*>(&post_json)},
                                                 {34, reinterpret_cast<void*>(&add_message)},
                                                 {55, reinterpret_cast<void*>(&add_resource)},
                                                 {57, reinterpret_cast<void*>(&add_filter)},
                                                 {68, reinterpret_cast<void*>(&try_suspend)},
                                                 {69, reinterpret_cast<void*>(&resume)},
                                                 {120, reinterpret_cast<void*>(&put_memory_target)}});
  static Table* settings_table =
      make_table({settings_iid, settings3_iid}, {{4, reinterpret_cast<void*>(&put_setting<4>)},
                                                 {6, reinterpret_cast<void*>(&put_setting<6>)},
                                                 {8, reinterpret_cast<void*>(&put_setting<8>)},
                                                 {10, reinterpret_cast<void*>(&put_setting<10>)},
                                                 {12, reinterpret_cast<void*>(&put_setting<12>)},
                                                 {14, reinterpret_cast<void*>(&put_setting<14>)},
                                                 {16, reinterpret_cast<void*>(&put_setting<16>)},
                                                 {18, reinterpret_cast<void*>(&put_setting<18>)},
                                                 {20, reinterpret_cast<void*>(&put_setting<20>)},
                                                 {24, reinterpret_cast<void*>(&put_setting<24>)}});
  environment = make_object("Environment", environment_table);
  controller = make_object("Controller", controller_table);
  webview = make_object("CoreWebView2", webview_table);
  settings = make_object("Settings", settings_table);
}

std::string folder_access(const wchar_t* folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return "unreadable";
  LPWSTR text = nullptr;
  std::string out = "unreadable";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
    out = narrow(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return out.empty() ? "none" : out;
}

}  // namespace

// Options (ICoreWebView2EnvironmentOptions, made by velocis.exe): 3 get_AdditionalBrowserArguments,
// 5 get_Language, 7 get_TargetCompatibleBrowserVersion.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL first, int runtime_type, LPCWSTR user_data_folder, IUnknown* options, void* handler) {
  if (environments_made++ == 0) {
    scenario = setting(L"VELOCIS_STANDIN_SCENARIO");
    make_objects();
  }
  note("create #" + std::to_string(environments_made) + ": first argument " + std::to_string(first) +
       ", runtime type " + std::to_string(runtime_type));
  if (environments_made > 1)
    note(std::string("create #") + std::to_string(environments_made) +
         (browser_exit_reported ? ": after the browser's exit was reported"
                                : ": before the browser's exit was reported"));
  // Runs inside velocis.exe: a DLL by bare name in the current folder must not load.
  HMODULE planted = LoadLibraryW(L"velocis-planted.dll");
  note(planted != nullptr ? "planted DLL: loaded from the current folder" : "planted DLL: not loaded");
  note("user data folder: " + narrow(user_data_folder));
  DWORD attributes = GetFileAttributesW(user_data_folder);
  note(std::string("user data folder exists: ") +
       (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "yes" : "no"));
  note("user data folder access: " + folder_access(user_data_folder));
  LPWSTR text = nullptr;
  call(options, 3, &text);
  note("browser arguments: " + narrow(text));
  CoTaskMemFree(text);
  text = nullptr;
  call(options, 7, &text);
  note("target version: " + narrow(text));
  bool no_target = text == nullptr || *text == L'\0';
  CoTaskMemFree(text);
  if (no_target) return E_INVALIDARG;  // the stand-in refuses it; what the runtime does is not known

  bool any = false;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1)
      if (_wcsnicmp(entry, L"WEBVIEW2_", 9) == 0) {
        note("environment still holds " + narrow(entry));
        any = true;
      }
    FreeEnvironmentStringsW(block);
  }
  if (!any) note("environment: no WEBVIEW2_ variable");

  keep(handler);
  play({[handler] { call(handler, 3, S_OK, environment); }});
  return S_OK;
}
