// The save dialog of the file seam, answered as a person would: a helper thread finds it over
// the test's window, types a path and presses Save or Cancel (under Wine, on its desktop).
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/text.h"
#include "engine/fps.h"
#include "platform/win32/win32.h"

namespace velocis {
namespace {

constexpr int file_name_edit = 0x480;   // edt1: the file name of the Explorer-style dialog
constexpr int file_name_combo = 0x47c;  // cmb13: the same, where the dialog makes it a list

// A visible dialog of this process other than `other`, if one is up.
HWND own_dialog(HWND other = nullptr) {
  struct Search {
    HWND other, found = nullptr;
  } search{other};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(param);
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        if (hwnd == search.other || std::wstring_view(name) != L"#32770" || !IsWindowVisible(hwnd) ||
            process != GetCurrentProcessId())
          return TRUE;
        search.found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class SaveDialogOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::move(open_platform({}).value());
    folder =
        join_path(platform.environment->temp_folder().value(), "velocis-save-" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(platform.files->create_directories(folder));
    owner = CreateWindowExW(0, L"STATIC", L"Velocis test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    SetForegroundWindow(owner);
  }
  void TearDown() override {
    DestroyWindow(owner);
    (void)platform.files->delete_file(join_path(folder, "run.csv"));
    RemoveDirectoryW(win32::wide(folder).c_str());
  }

  // Shows the dialog as a command does, from a thread of the pool while this one, the window's,
  // goes on serving its messages; a helper answers it: `typed` then Save, or Cancel when empty.
  // The helper reports the dialog's owner and what the name box offered.
  OsResult<SaveChoice> answer(const std::wstring& typed) {
    std::atomic<bool> returned = false;
    const DWORD window_thread = GetCurrentThreadId();
    OsResult<SaveChoice> choice = os_fail(ERROR_CAN_NOT_COMPLETE);
    std::thread command([&] {
      choice = platform.files->choose_save_path("velocis-fps-cs2-20261213-080000.csv");
      returned = true;
      PostThreadMessageW(window_thread, WM_QUIT, 0, 0);
    });
    std::thread person([&] {
      HWND dialog = nullptr;
      // Until the dialog is up; a seam that answers without one leaves nothing to answer.
      while (!(dialog = own_dialog()))
        if (returned)
          return;
        else
          Sleep(20);
      seen_owner = GetWindow(dialog, GW_OWNER);
      HWND name = GetDlgItem(dialog, file_name_edit);
      if (!name) name = GetDlgItem(dialog, file_name_combo);
      if (name) {
        wchar_t offered[MAX_PATH] = {};
        GetWindowTextW(name, offered, MAX_PATH);
        seen_name = offered;
      }
      if (typed.empty()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
      }
      // Asked again while it is open; a second dialog stacked over it is cancelled at once.
      std::atomic<bool> answered = false;
      std::thread again([&] {
        second = platform.files->choose_save_path("again.csv");
        answered = true;
      });
      while (!answered) {
        if (HWND stacked = own_dialog(dialog)) PostMessageW(stacked, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        Sleep(20);
      }
      again.join();
      SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    command.join();
    person.join();
    return choice;
  }

  Platform platform;
  std::string folder;
  HWND owner = nullptr;
  HWND seen_owner = nullptr;
  std::wstring seen_name;
  OsResult<SaveChoice> second = SaveChoice{};  // asked for while the dialog was open
};

TEST_F(SaveDialogOnWindows, SavesWhereThePersonChoseOverTheWindow) {
  // Typed without the extension: the dialog adds ".csv".
  auto choice = answer(win32::wide(join_path(folder, "run")));
  ASSERT_TRUE(choice) << os_error_text(choice.error());
  EXPECT_EQ(seen_owner, owner);
  EXPECT_EQ(seen_name, L"velocis-fps-cs2-20261213-080000.csv");
  ASSERT_EQ(choice->answer, SaveChoice::Chosen);
  EXPECT_EQ(unicode_lower(choice->path), unicode_lower(join_path(folder, "run.csv")));
  // A second dialog is refused while one is open, rather than stacked over it.
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, static_cast<std::uint32_t>(ERROR_BUSY));

  FpsRecord record;
  record.game = "cs2.exe";
  record.result = frame_stats(std::vector<float>(300, 4.5f));
  const auto csv = fps_csv(record, std::vector<float>(300, 4.5f));
  ASSERT_TRUE(platform.files->write_file(choice->path, csv));
  EXPECT_EQ(platform.files->read_file(join_path(folder, "run.csv")).value(), csv);
}

TEST_F(SaveDialogOnWindows, CancelChoosesNothing) {
  auto choice = answer(L"");
  ASSERT_TRUE(choice) << os_error_text(choice.error());
  EXPECT_EQ(seen_owner, owner);
  EXPECT_EQ(choice->answer, SaveChoice::Cancelled);
  EXPECT_TRUE(choice->path.empty());
}

}  // namespace
}  // namespace velocis
