// The Windows file, environment and start-up seams against real Windows calls (under Wine).
#include <windows.h>

#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "app/setup.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/store.h"
#include "shell/http/dev_host.h"

namespace velocis {
namespace {

class WindowsPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::move(open_platform({}).value());
    auto temp = platform.environment->temp_folder().value();
    folder = join_path(temp, "velocis-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(platform.files->create_directories(folder));
  }
  void TearDown() override {
    if (auto entries = platform.files->list(folder))
      for (const auto& e : *entries)
        if (!e.attributes.directory) (void)platform.files->delete_file(join_path(folder, e.name));
    RemoveDirectoryW(std::wstring(folder.begin(), folder.end()).c_str());
  }
  FileSystem& files() { return *platform.files; }

  Platform platform;
  std::string folder;
};

TEST_F(WindowsPlatform, FilesAreWrittenListedRenamedAndDeleted) {
  auto a = join_path(folder, "a.txt");
  auto b = join_path(folder, "b.txt");
  ASSERT_TRUE(files().write_file(a, "hello"));
  ASSERT_TRUE(files().write_file(b, "old"));
  ASSERT_TRUE(files().rename_over(a, b));
  EXPECT_EQ(files().read_file(b).value(), "hello");
  EXPECT_EQ(files().read_file(a).error().code, win_error::file_not_found);

  auto entries = files().list(folder).value();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "b.txt");
  EXPECT_EQ(entries[0].attributes.size, 5u);
  EXPECT_FALSE(entries[0].attributes.directory);
  EXPECT_GT(entries[0].attributes.last_write, 1'600'000'000);

  ASSERT_TRUE(files().delete_file(b));
  EXPECT_EQ(files().delete_file(b).error().code, win_error::file_not_found);
}

TEST_F(WindowsPlatform, FoldersAreMadeWithTheirParentsAndAreNotDeletedAsFiles) {
  auto deep = join_path(folder, "x\\y\\z");
  ASSERT_TRUE(files().create_directories(deep));
  ASSERT_TRUE(files().create_directories(deep));  // existing is fine
  EXPECT_TRUE(files().attributes(deep).value().directory);
  EXPECT_FALSE(files().delete_file(deep));
  for (auto p : {deep, join_path(folder, "x\\y"), join_path(folder, "x")})
    RemoveDirectoryW(std::wstring(p.begin(), p.end()).c_str());
}

TEST_F(WindowsPlatform, AnAtomicSaveReplacesTheTargetAndLeavesNoTemporaryFile) {
  auto target = join_path(folder, "snapshots.json");
  ASSERT_TRUE(files().write_file(target, "[\"before\"]"));
  ASSERT_TRUE(save_atomically(files(), target, "[\"after\"]"));
  EXPECT_EQ(files().read_file(target).value(), "[\"after\"]");
  EXPECT_FALSE(files().attributes(target + ".tmp"));
}

TEST_F(WindowsPlatform, OsErrorsReadAsTheSystemsMessage) {
  auto missing = files().read_file(join_path(folder, "missing.json"));
  ASSERT_FALSE(missing);
  auto text = os_error_text(missing.error());
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2)").size() + 5);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(WindowsPlatform, TheEnvironmentNamesRealFolders) {
  auto roaming = platform.environment->roaming_app_data().value();
  EXPECT_TRUE(files().attributes(roaming).value().directory) << roaming;
  EXPECT_TRUE(platform.environment->variable("SystemRoot").has_value());
  EXPECT_FALSE(platform.environment->variable("VELOCIS_SURELY_UNSET_VARIABLE").has_value());
  auto exe = platform.environment->executable_path().value();
  EXPECT_TRUE(ends_with_ascii_icase(exe, "velocis_win32_tests.exe")) << exe;
}

TEST(WindowsDevHost, AnswersACommandOverLoopback) {
  auto platform = open_platform({});
  ASSERT_TRUE(platform);
  auto events = std::make_shared<EventHub>();
  auto state = setup(std::move(*platform), events);
  ASSERT_TRUE(state) << state.error();
  DevHost host(**state, events, "token");
  auto port = host.listen(0).value();
  std::thread server([&] { host.run(); });

  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> req(http::verb::post, "/invoke/is_admin", 11);
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set("X-Velocis-Token", "token");
  req.set(http::field::content_type, "application/json");
  req.body() = "{}";
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  EXPECT_EQ(res.body(), R"({"ok":true})");  // Wine reports an elevated token

  host.stop();
  server.join();
}

}  // namespace
}  // namespace velocis
