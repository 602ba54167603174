// Finding the installed WebView2 runtime through the EdgeUpdate client keys, on the simulated PC.
#include <fstream>

#include <gtest/gtest.h>

#include "shell/webview2/runtime.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

const std::string machine_key =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string user_key = "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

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
  void plant_runtime(std::string_view folder) {
    ASSERT_TRUE(sim.platform.files->create_directories(folder));
    ASSERT_TRUE(sim.platform.files->write_file(std::string(folder) + "\\msedgewebview2.exe", "MZ"));
  }
  Result<WebView2Runtime> find() {
    return find_webview2_runtime(*sim.platform.registry, *sim.platform.files, *sim.platform.environment);
  }
  testing::SimFixture sim;
};

TEST_F(WebView2RuntimeSearch, NoClientKeyMeansNoRuntime) {
  auto found = find();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), missing_runtime_text());
  EXPECT_NE(found.error().find("Microsoft Edge WebView2 Runtime"), std::string::npos);
}

TEST_F(WebView2RuntimeSearch, AMachineInstallIsFoundAtItsLocation) {
  set(Hive::Hklm, machine_key, "pv", u"131.0.2903.70");
  set(Hive::Hklm, machine_key, "location", u"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application");
  plant_runtime("C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70");
  auto found = find();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->version, "131.0.2903.70");
  EXPECT_EQ(found->folder, "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70");
}

TEST_F(WebView2RuntimeSearch, AUserInstallWithoutLocationIsFoundInTheDefaultFolder) {
  set(Hive::Hkcu, user_key, "pv", u"130.0.1.2");
  plant_runtime("C:\\Users\\Player\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\130.0.1.2");
  auto found = find();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->folder, "C:\\Users\\Player\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\130.0.1.2");
}

TEST_F(WebView2RuntimeSearch, UnusableEntriesAreSkipped) {
  // An uninstalled machine runtime leaves 0.0.0.0; a version must not name another folder.
  set(Hive::Hklm, machine_key, "pv", u"0.0.0.0");
  set(Hive::Hkcu, user_key, "pv", u"..\\..\\..\\Temp");
  plant_runtime("C:\\Users\\Player\\AppData\\Local\\Temp");
  EXPECT_FALSE(find());
  // A version whose folder has no msedgewebview2.exe is not a runtime either.
  set(Hive::Hkcu, user_key, "pv", u"129.0.0.1");
  ASSERT_TRUE(sim.platform.files->create_directories(
      "C:\\Users\\Player\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\129.0.0.1"));
  EXPECT_FALSE(find());
  plant_runtime("C:\\Users\\Player\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\129.0.0.1");
  EXPECT_TRUE(find());
}

}  // namespace
}  // namespace velocis
