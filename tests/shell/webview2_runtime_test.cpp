// Finding the per-machine WebView2 runtime and choosing how to load it, on the simulated PC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/webview2/runtime.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;

// The machine-wide client key, read from HKLM; user_key is the per-user key, read from HKCU.
const std::string machine_key =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string user_key = "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string app_folder = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
// When no location value is set, the runtime is looked for below the first of these folders.
const std::vector<std::string> program_files = {"C:\\Program Files (x86)", "C:\\Program Files"};

// Encodes text as a REG_SZ value: UTF-16 little-endian, low byte first, then a two-byte null
// terminator. For example, u"1" becomes 0x31 0x00 0x00 0x00.
RawValue reg_sz(std::u16string_view text) {
  RawValue value{reg_type::sz, {}};
  for (char16_t unit : text) {
    value.data.push_back(static_cast<std::uint8_t>(unit & 0xff));
    value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

class WebView2RuntimeSearch : public ::testing::Test {
 protected:
  void set(Hive root, const std::string& key, std::string_view name, std::u16string_view text) {
    ASSERT_TRUE(sim.platform.registry->set_value(root, key, name, reg_sz(text)));
  }
  // The search accepts a version folder only if msedgewebview2.exe is in it, as the case without
  // the file shows.
  void plant_runtime(std::string_view folder) {
    ASSERT_TRUE(sim.platform.files->create_directories(folder));
    ASSERT_TRUE(sim.platform.files->write_file(std::string(folder) + "\\msedgewebview2.exe", "MZ"));
  }
  Result<WebView2Runtime> find() {
    return find_webview2_runtime(*sim.platform.registry, *sim.platform.files, program_files);
  }
  testing::SimFixture sim;
};

TEST_F(WebView2RuntimeSearch, NoClientKeyMeansNoRuntime) {
  auto found = find();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), missing_runtime_text());
  EXPECT_NE(found.error().find("Microsoft Edge WebView2 Runtime"), std::string::npos);
}

// Without a location, the folder is the first program_files entry plus
// Microsoft\EdgeWebView\Application and the pv version. With a location, it is that location plus
// the version.
TEST_F(WebView2RuntimeSearch, AMachineInstallIsFoundAtItsLocationOrTheDefaultFolder) {
  set(Hive::Hklm, machine_key, "pv", u"131.0.2903.70");
  plant_runtime(app_folder + "\\131.0.2903.70");
  auto found = find();  // no "location": below the first Program Files folder
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->version, "131.0.2903.70");
  EXPECT_EQ(found->folder, app_folder + "\\131.0.2903.70");

  set(Hive::Hklm, machine_key, "location", u"C:\\Program Files\\Microsoft\\EdgeWebView\\Application");
  plant_runtime("C:\\Program Files\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70");
  found = find();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->folder, "C:\\Program Files\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70");
}

TEST_F(WebView2RuntimeSearch, APerUserInstallIsRefusedWithItsOwnText) {
  // The user can write HKCU and %LOCALAPPDATA%: such a runtime could be any program.
  set(Hive::Hkcu, user_key, "pv", u"130.0.1.2");
  plant_runtime("C:\\Users\\Player\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\130.0.1.2");
  // The per-user refusal has its own text, separate from the missing-runtime message.
  EXPECT_EQ(find().error(), per_user_runtime_text());
  // A machine install is taken even when a user install is there too.
  set(Hive::Hklm, machine_key, "pv", u"131.0.2903.70");
  plant_runtime(app_folder + "\\131.0.2903.70");
  ASSERT_TRUE(find());
}

// Every row ends in the plain missing-runtime text. Each row gets its own SimFixture, so values
// written by one row cannot leak into the next.
TEST_F(WebView2RuntimeSearch, UnusableMachineEntriesAreNoRuntime) {
  struct Case {
    std::u16string_view version, location;
    std::string planted;  // where msedgewebview2.exe is
  };
  const Case cases[] = {
      {u"0.0.0.0", u"", app_folder + "\\0.0.0.0"},  // an uninstalled runtime leaves 0.0.0.0
      {u"..\\..\\..\\Temp", u"", "C:\\Temp"},       // a version must not name another folder
      {u"131.0.1.1", u"C:\\Users\\Player\\AppData\\Local\\Edge", "C:\\Users\\Player\\AppData\\Local\\Edge\\131.0.1.1"},
      {u"131.0.1.2", u"C:\\Program Files (x86)\\..\\Users\\Player",
       "C:\\Users\\Player\\131.0.1.2"},  // ".." leaves Program Files
      {u"131.0.1.3", u"", ""},           // a version folder without msedgewebview2.exe
  };
  for (const auto& c : cases) {
    testing::SimFixture fresh;
    auto& registry = *fresh.platform.registry;
    ASSERT_TRUE(registry.set_value(Hive::Hklm, machine_key, "pv", reg_sz(c.version)));
    if (!c.location.empty()) {
      ASSERT_TRUE(registry.set_value(Hive::Hklm, machine_key, "location", reg_sz(c.location)));
    }
    if (!c.planted.empty()) {
      ASSERT_TRUE(fresh.platform.files->create_directories(c.planted));
      ASSERT_TRUE(fresh.platform.files->write_file(c.planted + "\\msedgewebview2.exe", "MZ"));
    }
    auto found = find_webview2_runtime(registry, *fresh.platform.files, program_files);
    ASSERT_FALSE(found) << c.planted;
    EXPECT_EQ(found.error(), missing_runtime_text()) << c.planted;
  }
}

TEST_F(WebView2RuntimeSearch, ARuntimeOlderThanTheLoaderAcceptsIsRefused) {
  set(Hive::Hklm, machine_key, "pv", u"86.0.615.99");
  plant_runtime(app_folder + "\\86.0.615.99");
  EXPECT_EQ(find().error(), old_runtime_text("86.0.615.99"));
  EXPECT_NE(old_runtime_text("86.0.615.99").find("older than 86.0.616.0"), std::string::npos);
  set(Hive::Hklm, machine_key, "pv", u"86.0.616.0");
  plant_runtime(app_folder + "\\86.0.616.0");
  EXPECT_TRUE(find());
}

// Parts compare as numbers, so 100 is above 99. A missing trailing part counts as zero, so
// 86.0.616 equals 86.0.616.0. Each pair is also checked reversed.
TEST(DottedVersions, CompareNumberByNumber) {
  struct Case {
    std::string_view a, b;
    int order;
  };
  const Case cases[] = {
      {"86.0.616.0", "86.0.616.0", 0}, {"86.0.615.99", "86.0.616.0", -1}, {"131.0.2903.70", "86.0.616.0", 1},
      {"86.0.616", "86.0.616.0", 0},   {"100.0.0.0", "99.9.9.9", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_dotted_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_dotted_versions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

// The client library sits in EBWebView\x64 below the runtime's version folder.
TEST(WebView2ClientLibrary, IsTheRuntimesOwnBelowItsVersionFolder) {
  const WebView2Runtime runtime{"131.0.2903.70", app_folder + "\\131.0.2903.70"};
  EXPECT_EQ(webview2_client_library(runtime),
            app_folder + "\\131.0.2903.70\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

// Names beginning with WEBVIEW2_ in any case are cleared, in their given order. The bare WEBVIEW2,
// PATH and MY_WEBVIEW2_X are kept.
TEST(WebView2Variables, EveryWebView2VariableIsClearedWhateverItsCase) {
  const std::vector<std::string> names = {"PATH",
                                          "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                          "webview2_user_data_folder",
                                          "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                          "WEBVIEW2",
                                          "MY_WEBVIEW2_X",
                                          "WebView2_Release_Channel_Preference"};
  EXPECT_THAT(webview2_variables_to_clear(names),
              ElementsAre("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "webview2_user_data_folder",
                          "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WebView2_Release_Channel_Preference"));
}

}  // namespace
}  // namespace velocis
