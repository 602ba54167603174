// velocis.exe: the product window. The page runs in WebView2 from the embedded assets and
// talks to the commands over the web view's message channel.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "shell/updater/service.h"
#include "platform/win32/update_folder.h"
#include "platform/win32/win32.h"
#include "shell/webview2/channel.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/window.h"

namespace {

using namespace velocis;

// A windowed program has no console of its own: the text goes to the error stream it was
// given (or its parent's console) and to a message box. VELOCIS_NO_DIALOGS=1 skips the box,
// for tests.
int fatal(const std::string& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) err = GetStdHandle(STD_ERROR_HANDLE);
  }
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    std::string line = text + "\r\n";
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
      std::wstring wide = win32::wide(line);
      WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
  }
  const char* quiet = std::getenv("VELOCIS_NO_DIALOGS");
  if (quiet == nullptr || std::string_view(quiet) != "1")
    MessageBoxW(nullptr, win32::wide(text).c_str(), L"Velocis", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return 1;
}

constexpr std::string_view running_failed = "error while running Velocis: ";

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Before anything else: this thread carries the window, whose web view calls back on it.
  if (auto hardened = harden_process(MainThread::Window); !hardened)
    return fatal(std::string(running_failed) + hardened.error());

  auto platform = open_platform({});
  if (!platform) return fatal(std::string(running_failed) + platform.error());
  // Nothing is written before the runtime is known to be there. Only a per-machine runtime
  // below the Program Files known folders is taken: Velocis runs elevated.
  std::vector<std::string> program_files;
  for (const auto& id : {FOLDERID_ProgramFilesX86, FOLDERID_ProgramFiles}) {
    wchar_t* known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &known))) program_files.push_back(win32::narrow(known));
    CoTaskMemFree(known);
  }
  auto runtime = find_webview2_runtime(*platform->registry, *platform->files, program_files);
  if (!runtime) return fatal(std::string(running_failed) + runtime.error());
  // The browser runs as the desktop user, so its data folder is that user's, under ProgramData.
  auto user = win32::desktop_user_sid();
  if (!user) return fatal(std::string(running_failed) + user.error());
  auto user_data = win32::prepare_webview_data_folder(*user);
  if (!user_data) return fatal(std::string(running_failed) + user_data.error());
  auto create = load_webview2(webview2_client_library(*runtime), win32::wide(*user_data));
  if (!create) return fatal(std::string(running_failed) + create.error());

  static MainWindow window;  // outlives every thread that may still post to it
  static Outbox outbox([] { window.wake(); });
  auto created = window.create(instance);
  if (!created) return fatal(std::string(running_failed) + created.error());

  // Plug-ins: the updater (WinHTTP underneath, the platform's HTTP client), then the opener,
  // which has nothing to do: the page holds no links.
  auto state = setup(std::move(*platform), std::make_shared<OutboxEvents>(outbox),
                     make_update_service(deployed_updater_config()));
  if (!state) return fatal(startup_failure_text(state.error()));

  AppState& app = **state;

  // Closing while Windows makes a restore point would leave its creation frequency at 0 and
  // cut the point short: the window waits, saying so.
  window.guard_close(restore_point_close_guard(app));
  static WindowExecutor executor;
  // A successful install closes the window so that the installer can replace velocis.exe.
  static Channel channel(app, executor, window, outbox, [] { PostMessageW(window.hwnd(), WM_CLOSE, 0, 0); });
  auto started = window.start_page(std::move(*create), channel, outbox);
  if (!started) return fatal(std::string(running_failed) + started.error());
  window.show(show);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!window.failure().empty()) return fatal(std::string(running_failed) + window.failure());
  // Closing the window (after a restore point in progress, which it waits for) ends the
  // process: other background work and the boost watcher stop with it, and nothing is reverted.
  ExitProcess(0);
}
