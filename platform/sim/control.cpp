#include <array>
#include <cmath>

#include "base/text.h"
#include "platform/sim/process_tools.h"
#include "platform/sim/sim.h"
#include "platform/sim/tweak_tools.h"

namespace velocis::sim {

namespace {

constexpr std::array<std::string_view, 2> hive_names = {"Hkcu", "Hklm"};

struct RegType {
  std::string_view name;
  std::uint32_t type;
};
constexpr RegType reg_types[] = {{"REG_SZ", reg_type::sz},         {"REG_EXPAND_SZ", reg_type::expand_sz},
                                 {"REG_DWORD", reg_type::dword},   {"REG_QWORD", reg_type::qword},
                                 {"REG_BINARY", reg_type::binary}, {"REG_MULTI_SZ", reg_type::multi_sz}};

void put_utf16(std::vector<std::uint8_t>& out, std::string_view text) {
  for (char16_t c : utf8_to_utf16(text)) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

std::u16string utf16_of(const std::vector<std::uint8_t>& d, std::size_t from, std::size_t to) {
  std::u16string s;
  for (std::size_t i = from; i + 1 < to; i += 2) s += static_cast<char16_t>(d[i] | d[i + 1] << 8);
  return s;
}

Result<RawValue> raw_of(std::string_view type_name, const Json& data) {
  for (const auto& t : reg_types) {
    if (t.name != type_name) continue;
    RawValue raw{t.type, {}};
    if (t.type == reg_type::sz || t.type == reg_type::expand_sz) {
      put_utf16(raw.data, TRY(read_string(data)));
    } else if (t.type == reg_type::dword || t.type == reg_type::qword) {
      auto n = TRY(read_u64(data));
      for (int i = 0; i < (t.type == reg_type::dword ? 4 : 8); ++i)
        raw.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    } else if (t.type == reg_type::binary) {
      if (!data.is_array()) return fail(type_mismatch(data, "a list of bytes"));
      for (const auto& b : data) raw.data.push_back(TRY(read_u8(b)));
    } else {
      if (!data.is_array()) return fail(type_mismatch(data, "a list of strings"));
      for (const auto& s : data) put_utf16(raw.data, TRY(read_string(s)));
      raw.data.push_back(0);
      raw.data.push_back(0);
    }
    return raw;
  }
  return fail("unknown registry type " + std::string(type_name));
}

// The form registry_set takes, so that what registry_get answers can be set again. Only what
// registry_set cannot make (another type, a DWORD or QWORD of another length) is answered by
// its type number and bytes.
Json json_of(const RawValue& raw) {
  const auto& d = raw.data;
  for (const auto& t : reg_types) {
    if (t.type != raw.type) continue;
    Json data;
    if (t.type == reg_type::binary) {
      data = Json::array();
      for (auto b : d) data.push_back(b);
    } else if (t.type == reg_type::sz || t.type == reg_type::expand_sz) {
      auto s = utf16_of(d, 0, d.size());
      while (!s.empty() && s.back() == u'\0') s.pop_back();
      data = utf16_to_utf8(s);
    } else if ((t.type == reg_type::dword && d.size() == 4) || (t.type == reg_type::qword && d.size() == 8)) {
      std::uint64_t n = 0;
      for (std::size_t i = 0; i < d.size(); ++i) n |= std::uint64_t(d[i]) << (8 * i);
      data = n;
    } else if (t.type == reg_type::multi_sz) {
      data = Json::array();
      auto all = utf16_of(d, 0, d.size());
      std::size_t start = 0;
      while (start < all.size()) {
        auto end = all.find(u'\0', start);
        if (end == std::u16string::npos) end = all.size();
        if (end == start) break;
        data.push_back(utf16_to_utf8(all.substr(start, end - start)));
        start = end + 1;
      }
    } else {
      break;
    }
    return {{"type", t.name}, {"data", data}};
  }
  Json bytes = Json::array();
  for (auto b : d) bytes.push_back(b);
  return {{"type", raw.type}, {"data", bytes}};
}

// The world's hand on the simulated PC. Tests and demos use these instead of reaching into
// the state files.
class SimWorld final : public SimControl {
 public:
  explicit SimWorld(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)), registry_(make_registry(pc_)) {}

  Result<Json> act(std::string_view action, const Json& args) override {
    if (action == "set_elevated") {
      auto value = TRY(read_field(args, "elevated", read_bool));
      pc_->change("machine", [&](Json& m) { m["elevated"] = value; });
      return Json();
    }
    if (action == "set_locale") {
      // {"language": "ja", "oem_code_page": 932}: a Japanese Windows, whose consoles write CP932.
      auto language = TRY(read_field(args, "language", read_string));
      auto code_page = TRY(read_field(args, "oem_code_page", read_u32));
      pc_->change("machine", [&](Json& m) {
        m["language"] = language;
        m["oem_code_page"] = code_page;
      });
      return Json();
    }
    if (action == "set_desktop_user") {
      // {"account": "Gamer"} (and "profile": "C:\\Users\\Gamer" if elsewhere): another account
      // sits at the desktop, with a hive and a profile of its own, as when Velocis was elevated
      // with an administrator's password or under Administrator Protection. {"account": null}:
      // nobody, no desktop shell runs. {}: the program's own account again.
      if (!args.is_object()) return fail("the arguments must be an object");
      if (!args.contains("account")) {
        pc_->change("environment", [](Json& env) { env.erase("desktop_user"); });
        return Json();
      }
      auto account = TRY(read_optional_field(args, "account", read_string));
      auto profile = TRY(read_optional_field(args, "profile", read_string));
      pc_->change("environment", [&](Json& env) {
        Json user = {{"account", account ? Json(*account) : Json()}};
        if (profile) user["profile"] = *profile;
        env["desktop_user"] = user;
      });
      return Json();
    }
    if (action == "redirect_known_folder") {
      // {"folder": "LocalAppData", "path": "C:\\Users\\Admin\\AppData\\Local"}: the person at the
      // desktop points a known folder of theirs elsewhere, as SHSetKnownFolderPath writes it to
      // their HKCU, which any program of theirs can.
      auto folder =
          TRY(read_field(args, "folder", [](const Json& v) { return read_enum<int>(v, known_folder_names); }));
      auto path = TRY(read_field(args, "path", read_string));
      std::string name(known_folder_names[static_cast<std::size_t>(folder)]);
      bool other = desktop_user_of(*pc_).other_account.has_value();
      pc_->change("environment", [&](Json& env) {
        if (other) {
          env["desktop_user"]["known_folders"][name] = path;
          return;
        }
        if (!env.contains("known_folders")) env["known_folders"] = profile_section("environment")["known_folders"];
        env["known_folders"][name] = path;
      });
      return Json();
    }
    if (action == "set_owner") {
      // {"path": "C:\\Users\\Player\\AppData\\Local", "account": "Admin"}: the folder and
      // everything below it now belong to that account ("Administrators", "SYSTEM" or a user's).
      auto path = TRY(read_field(args, "path", read_string));
      auto account = TRY(read_field(args, "account", read_string));
      pc_->change("environment", [&](Json& env) { env["folder_owners"][path] = account; });
      return Json();
    }
    if (action == "set_drive_type") {
      // {"drive": "Z", "type": "remote"}: a mapped share, or "removable", or "fixed" again.
      auto drive = TRY(read_field(args, "drive", read_string));
      auto type = TRY(read_field(args, "type", read_string));
      if (drive.size() != 1 || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return fail("`drive` must be one letter");
      pc_->change("machine", [&](Json& machine) { machine["drive_types"][drive] = type; });
      return Json();
    }
    if (action == "gpu_set") {
      // {"instances": [{"name", "value", "status"}]}: the GPU engine counters, e.g. of a laptop
      // with two adapters.
      auto instances = TRY(field(args, "instances"));
      if (!instances->is_array()) return fail("`instances` must be an array");
      pc_->change("gpu", [&](Json& gpu) {
        gpu["available"] = true;
        gpu["instances"] = *instances;
      });
      return Json();
    }
    if (action == "set_protection") {
      // {"on": false}: System Protection of the system drive, as the Windows settings page sets it.
      set_system_protection(*pc_, TRY(read_field(args, "on", read_bool)));
      return Json();
    }
    if (action == "set_restore_window") {
      // {"minutes": n}: Windows keeps n minutes between restore points whatever the creation
      // frequency value says, and skips a point inside them; {"minutes": null} follows the value.
      auto minutes = TRY(read_optional_field(args, "minutes", read_u32));
      pc_->change("restore", [&](Json& restore) {
        if (minutes)
          restore["window_minutes"] = *minutes;
        else
          restore.erase("window_minutes");
      });
      return Json();
    }
    if (action == "set_clock") {
      // {"now": seconds since 1970}: the PC's clock stands there until set again.
      auto now = TRY(read_field(args, "now", read_i64));
      pc_->change("machine", [&](Json& m) { m["clock"] = now; });
      return Json();
    }
    if (action == "process_start") {
      auto name = TRY(read_field(args, "name", read_string));
      auto exe = TRY(read_optional_field(args, "exe", read_string));
      // Who it runs as: another account, elevated, at another integrity level ("Low", "High", …).
      auto account = TRY(read_optional_field(args, "account", read_string));
      auto elevated = TRY(read_optional_field(args, "elevated", read_bool));
      auto integrity = TRY(read_optional_field(args, "integrity", read_string));
      if (integrity && !integrity_rid(*integrity))
        return fail("field `integrity`: must be one of Untrusted, Low, Medium, High, System");
      // "pid": one that an ended process left, as Windows hands pids out again.
      auto reused = TRY(read_optional_field(args, "pid", read_u32));
      return pc_->change("processes", [&](Json& section) -> Result<Json> {
        auto pid = section.value("next_pid", 5000u);
        if (reused) {
          for (const auto& p : section["list"])
            if (p.value("pid", 0u) == *reused) return fail("pid " + std::to_string(*reused) + " is in use");
          pid = *reused;
        } else {
          section["next_pid"] = pid + 4;
        }
        Json entry = {{"pid", pid}, {"name", name}, {"exe", exe ? Json(*exe) : Json()}};
        for (const auto& key : {"working_set", "cpu_pct"})
          if (args.contains(key)) entry[key] = args[key];
        if (account) entry["account"] = *account;
        if (elevated) entry["elevated"] = *elevated;
        if (integrity) entry["integrity"] = *integrity;
        section["list"].push_back(entry);
        return Json{{"pid", pid}};
      });
    }
    if (action == "process_end") {
      auto pid = TRY(read_field(args, "pid", read_u32));
      return pc_->change("processes", [&](Json& section) {
        Json& list = section["list"];
        for (auto it = list.begin(); it != list.end(); ++it)
          if (it->value("pid", 0u) == pid) {
            list.erase(it);
            return Json(true);
          }
        return Json(false);
      });
    }
    if (action == "registry_set") {
      auto [root, path, name] = TRY(place(args));
      auto raw = TRY(raw_of(TRY(read_field(args, "type", read_string)), *TRY(field(args, "data"))));
      world_set_value(*pc_, root, path, name, raw);
      return Json();
    }
    if (action == "registry_get") {
      auto [root, path, name] = TRY(place(args));
      auto raw = registry_->query_value(root, path, name);
      if (!raw) return Json();
      return json_of(*raw);
    }
    if (action == "registry_delete") {
      auto [root, path, name] = TRY(place(args));
      return Json(world_delete_value(*pc_, root, path, name));
    }
    if (action == "presentmon_replay") {
      // {"log": text}: the next capture's frame log is exactly this text, a recorded one.
      auto log = TRY(read_field(args, "log", read_string));
      pc_->change("presentmon", [&](Json& section) { section["replay"] = log; });
      return Json();
    }
    if (action == "set_effect") {
      // {"effect": a tweak id or "boost", "factor": > 0}: while it is applied, the games' frame
      // times are that many times what they were.
      // With "after_restart": true, only once the PC restarted with it applied.
      auto effect = TRY(read_field(args, "effect", read_string));
      auto factor = TRY(read_field(args, "factor", read_f32));
      auto after_restart = TRY(read_optional_field(args, "after_restart", read_bool)).value_or(false);
      if (!(factor > 0.0f) || !std::isfinite(factor)) return fail("factor: a frame-time factor is above 0");
      pc_->change("presentmon", [&](Json& section) {
        section["effects"][effect] = factor;
        section["after_restart"][effect] = after_restart;
      });
      return Json();
    }
    if (action == "restart") {
      // {}: Windows restarts; what is applied now has taken effect. (The program itself is
      // started again by the one who restarts it.)
      auto applied = sim_applied_tweaks(*pc_);
      pc_->change("presentmon", [&](Json& section) { section["booted_with"] = applied; });
      return Json();
    }
    if (action == "env") {
      return pc_->read("environment", [](const Json& env) { return env.value("variables", Json::object()); });
    }
    if (action == "env_set") {
      // {"name": "TMP", "value": "C:\\Windows\\System32"}: the user changes a variable of theirs.
      auto name = TRY(read_field(args, "name", read_string));
      auto value = TRY(read_field(args, "value", read_string));
      pc_->change("environment", [&](Json& env) { env["variables"][name] = value; });
      return Json();
    }
    if (action == "fail") {
      // {"operation": "registry.set", "target": "GameBar", "code": 5}, and "times": n for a
      // fault that passes after n calls.
      Json fault = {{"operation", TRY(read_field(args, "operation", read_string))},
                    {"target", args.value("target", "")},
                    {"code", args.value("code", 5u)}};
      if (auto times = TRY(read_optional_field(args, "times", read_u32))) fault["times"] = *times;
      pc_->change("faults", [&](Json& f) { f["active"].push_back(fault); });
      return Json();
    }
    if (action == "clear_faults") {
      pc_->change("faults", [](Json& f) { f["active"] = Json::array(); });
      return Json();
    }
    if (action == "save_dialog") {
      // {"path": a path or null}: how the person at the desktop answers every save dialog from
      // now on, choosing that path or cancelling; the section keeps the name it suggested.
      if (!args.is_object() || !args.contains("path")) return fail("path: a path or null");
      Json answer = args["path"].is_null() ? Json() : Json(TRY(read_field(args, "path", read_string)));
      pc_->change("save_dialog", [&](Json& dialog) { dialog["answer"] = answer; });
      return Json();
    }
    if (action == "get_section") {
      auto name = TRY(read_field(args, "section", read_string));
      return pc_->read(name, [](const Json& s) { return s; });
    }
    return fail("unknown sim action " + std::string(action));
  }

 private:
  struct Place {
    Hive root;
    std::string path, name;
  };
  static Result<Place> place(const Json& args) {
    auto hive = TRY(read_field(args, "hive", [](const Json& v) { return read_enum<int>(v, hive_names); }));
    return Place{hive == 0 ? Hive::Hkcu : Hive::Hklm, TRY(read_field(args, "path", read_string)),
                 TRY(read_field(args, "name", read_string))};
  }

  std::shared_ptr<SimPc> pc_;
  std::unique_ptr<Registry> registry_;
};

}  // namespace

std::unique_ptr<SimControl> make_control(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimWorld>(std::move(pc));
}

}  // namespace velocis::sim
