#include <algorithm>
#include <chrono>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// Variables and folders of the simulated user, from the "environment" section.
class SimEnvironment final : public Environment {
 public:
  explicit SimEnvironment(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  std::optional<std::string> variable(std::string_view name) override {
    return pc_->read("environment", [&](const Json& env) -> std::optional<std::string> {
      if (!env.contains("variables")) return std::nullopt;
      for (const auto& [key, value] : env["variables"].items())
        if (ascii_iequals(key, name) && value.is_string()) return value.get<std::string>();
      return std::nullopt;
    });
  }

  // From "known_folders", which stands for the system's own record; the variables are the
  // user's and may say anything.
  OsResult<std::string> known_folder(KnownFolder folder) override {
    static constexpr std::string_view names[] = {"RoamingAppData", "LocalAppData", "ProgramData", "Windows"};
    auto name = names[static_cast<std::size_t>(folder)];
    if (folder == KnownFolder::RoamingAppData)
      if (auto code = pc_->fault("environment.roaming", "")) return os_fail(*code);
    // A simulated PC kept from before it had known folders takes the profile's.
    auto known = pc_->read("environment", [](const Json& env) {
      return env.contains("known_folders") ? env["known_folders"] : profile_section("environment")["known_folders"];
    });
    std::optional<std::string> value;
    if (known.contains(name) && known[std::string(name)].is_string())
      value = known[std::string(name)].get<std::string>();
    if (!value) return os_fail(win_error::file_not_found);
    return *value;
  }

  OsResult<std::string> desktop_user_folder(KnownFolder folder) override {
    auto user = desktop_user_of(*pc_);
    if (!user.found) return os_fail(win_error::no_desktop_user);
    if (!user.profile || folder == KnownFolder::ProgramData || folder == KnownFolder::Windows)
      return known_folder(folder);
    return join_path(*user.profile, folder == KnownFolder::RoamingAppData ? "AppData\\Roaming" : "AppData\\Local");
  }

  // As GetTempPathW: TMP, then TEMP.
  OsResult<std::string> temp_folder() override {
    auto value = variable("TMP");
    if (!value) value = variable("TEMP");
    if (!value) return os_fail(win_error::file_not_found);
    return *value;
  }

  OsResult<std::string> executable_path() override {
    return pc_->read("environment", [](const Json& env) {
      return env.value("executable", std::string("C:\\Program Files\\Velocis\\velocis.exe"));
    });
  }

  std::int64_t now() override { return sim_now(*pc_); }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::int64_t sim_now(SimPc& pc) {
  if (auto set = pc.read("machine", [](const Json& m) { return m.value("clock", Json()); }); set.is_number_integer())
    return std::max<std::int64_t>(0, set.get<std::int64_t>());
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

SimDesktopUser desktop_user_of(SimPc& pc) {
  return pc.read("environment", [](const Json& env) {
    SimDesktopUser user;
    if (!env.contains("desktop_user")) return user;
    const Json& entry = env["desktop_user"];
    if (!entry.is_object() || !entry.contains("account") || !entry["account"].is_string()) {
      user.found = false;
      return user;
    }
    auto account = entry["account"].get<std::string>();
    user.hive = "HKU\\" + account;
    user.profile = entry.contains("profile") && entry["profile"].is_string() ? entry["profile"].get<std::string>()
                                                                             : "C:\\Users\\" + account;
    user.other_account = std::move(account);
    return user;
  });
}

std::unique_ptr<Environment> make_environment(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimEnvironment>(std::move(pc));
}

}  // namespace velocis::sim
