/*
 * Answers the simulated user's variables, known folders, desktop user, clock and folder owners
 * from the simulated PC's "environment" and "machine" sections, each read through SimPc::read.
 * Fields that a saved PC lacks are taken from the default profile's environment section.
 * desktop_user_of decides whether folder and profile calls answer for this account or for another
 * one. folder_owner picks the deepest configured folder above a path and otherwise falls back to
 * the user folder's name.
 */
#include <algorithm>
#include <chrono>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// A string of the environment section, or of the default profile's for a simulated PC kept from
// before it had that field.
std::string environment_text(SimPc& pc, std::string_view key) {
  return pc.read("environment", [&](const Json& env) {
    const Json& from = env.contains(key) ? env : profile_section("environment");
    return from[std::string(key)].get<std::string>();
  });
}

// Variables and folders of the simulated user, from the "environment" section.
class SimEnvironment final : public Environment {
 public:
  explicit SimEnvironment(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  std::optional<std::string> variable(std::string_view name) override {
    return pc_->read("environment", [&](const Json& env) -> std::optional<std::string> {
      if (!env.contains("variables")) return std::nullopt;
      // Names match without ASCII case, so "path" finds "Path"; a match whose value is not a
      // string is skipped and the search goes on.
      for (const auto& [key, value] : env["variables"].items())
        if (ascii_iequals(key, name) && value.is_string()) return value.get<std::string>();
      return std::nullopt;
    });
  }

  // From "known_folders", which stands for the system's own record; the variables are the
  // user's and may say anything.
  OsResult<std::string> known_folder(KnownFolder folder) override {
    // The enum's value indexes known_folder_names. Only RoamingAppData can be made to fail,
    // through the "environment.roaming" fault.
    auto name = known_folder_names[static_cast<std::size_t>(folder)];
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

  // Another account's are below their profile unless they redirected one (redirect_known_folder).
  OsResult<std::string> desktop_user_folder(KnownFolder folder) override {
    auto user = desktop_user_of(*pc_);
    if (!user.found) return os_fail(win_error::no_desktop_user);
    // An unset profile means the desktop user is this account, since desktop_user_of leaves it
    // unset then. ProgramData and Windows are machine-wide, so all three cases answer as
    // known_folder does.
    if (!user.profile || folder == KnownFolder::ProgramData || folder == KnownFolder::Windows)
      return known_folder(folder);
    auto name = known_folder_names[static_cast<std::size_t>(folder)];
    auto redirected = pc_->read("environment", [&](const Json& env) -> std::optional<std::string> {
      const Json& entry = env["desktop_user"];
      if (!entry.contains("known_folders") || !entry["known_folders"].contains(std::string(name))) return std::nullopt;
      return entry["known_folders"][std::string(name)].get<std::string>();
    });
    if (redirected) return *redirected;
    // Without a redirect, RoamingAppData gives profile\AppData\Roaming and any other folder gives
    // profile\AppData\Local, for example C:\Users\Ann\AppData\Local.
    return join_path(*user.profile, folder == KnownFolder::RoamingAppData ? "AppData\\Roaming" : "AppData\\Local");
  }

  OsResult<std::string> desktop_user_profile() override {
    auto user = desktop_user_of(*pc_);
    if (!user.found) return os_fail(win_error::no_desktop_user);
    if (user.profile) return *user.profile;
    return own_profile(*pc_);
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
  // A whole-number "clock" pins the time, and a negative one is raised to 0, so -5 gives 0. Any
  // other value, or none, lets the host's clock through.
  if (auto set = pc.read("machine", [](const Json& m) { return m.value("clock", Json()); }); set.is_number_integer())
    return std::max<std::int64_t>(0, set.get<std::int64_t>());
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

SimDesktopUser desktop_user_of(SimPc& pc) {
  return pc.read("environment", [](const Json& env) {
    SimDesktopUser user;
    // With no desktop_user section the desktop user is this account. Only the account is filled,
    // and profile and hive stay unset, which the desktop-user calls read as "use our own".
    if (!env.contains("desktop_user")) {
      const Json& from = env.contains("account") ? env : profile_section("environment");
      user.account = from["account"].get<std::string>();
      return user;
    }
    const Json& entry = env["desktop_user"];
    // A section that is not an object, or that lacks a string account, means no desktop user is
    // found.
    if (!entry.is_object() || !entry.contains("account") || !entry["account"].is_string()) {
      user.found = false;
      return user;
    }
    auto account = entry["account"].get<std::string>();
    user.account = account;
    user.hive = "HKU\\" + account;
    // Account "ann" with no profile gives C:\Users\ann and hive HKU\ann.
    user.profile = entry.contains("profile") && entry["profile"].is_string() ? entry["profile"].get<std::string>()
                                                                             : "C:\\Users\\" + account;
    user.other_account = std::move(account);
    return user;
  });
}

std::string own_account(SimPc& pc) { return environment_text(pc, "account"); }

std::string own_profile(SimPc& pc) { return environment_text(pc, "profile"); }

std::string folder_owner(SimPc& pc, std::string_view path) {
  auto parts = path_components(path);
  auto below = [&](std::string_view folder) {
    auto head = path_components(folder);
    if (head.size() > parts.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
      if (!ascii_iequals(head[i], parts[i])) return false;
    return true;
  };
  auto set = pc.read("environment", [&](const Json& env) -> std::optional<std::string> {
    if (!env.contains("folder_owners")) return std::nullopt;
    std::optional<std::string> owner;
    std::size_t depth = 0;
    for (const auto& [folder, account] : env["folder_owners"].items())
      if (below(folder) && path_components(folder).size() >= depth) {
        depth = path_components(folder).size();
        owner = account.get<std::string>();
      }
    return owner;
  });
  if (set) return *set;
  // A path with no configured owner under C:\Users\<name> belongs to that name, so
  // C:\Users\Ann\AppData gives "Ann"; every other path gives "Administrators".
  if (parts.size() >= 3 && ascii_iequals(parts[0], "C:") && ascii_iequals(parts[1], "Users"))
    return std::string(parts[2]);
  return "Administrators";
}

bool fixed_drive(SimPc& pc, char letter) {
  return pc.read("machine", [&](const Json& machine) {
    // A PC without drive_types, or a letter not listed there, counts as fixed. A listed letter,
    // matched without case, is fixed only when its type is "fixed".
    if (!machine.contains("drive_types")) return true;
    for (const auto& [drive, type] : machine["drive_types"].items())
      if (drive.size() == 1 && ascii_iequals(drive, std::string(1, letter))) return type == "fixed";
    return true;
  });
}

std::unique_ptr<Environment> make_environment(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimEnvironment>(std::move(pc));
}

}  // namespace velocis::sim
