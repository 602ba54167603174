/*
 * Emulates powercfg.exe, the restore-point PowerShell scripts and rstrui.exe over the simulated
 * PC's JSON sections, producing the stdout, stderr and exit status a run would give. Each tool
 * reads state through pc.read and mutates it only inside pc.change callbacks, and builds its
 * RawRun with failed or printed. PowerShell accepts only one fixed argument shape and recognises
 * scripts by their exact text. Its output is then re-encoded into the machine's OEM code page
 * unless the script selects UTF-8. set_system_protection keeps the restore section's protection
 * flag and the registry's RPSessionInterval value in step.
 */
#include "platform/sim/tweak_tools.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>

#include "base/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// Puts the message on stderr with status 1 unless another status is passed; stdout stays empty.
RawRun failed(std::string message, std::uint32_t status = 1) {
  RawRun run;
  run.stderr_bytes = std::move(message);
  run.status = status;
  return run;
}

RawRun printed(std::string text) {
  RawRun run;
  run.stdout_bytes = std::move(text);
  return run;
}

// A machine section without an elevated key counts as elevated, so the access-denied paths run
// only when the key is set to false.
bool elevated(SimPc& pc) {
  return pc.read("machine", [](const Json& m) { return m.value("elevated", true); });
}

// --- powercfg ---------------------------------------------------------------------------

// The "power" section: {"active": guid, "schemes": [{"guid", "name"}]}.
const Json* find_scheme(const Json& power, std::string_view guid) {
  // A section without a schemes array has no schemes, so every lookup fails; GUIDs match with
  // ASCII case ignored.
  if (!power.contains("schemes")) return nullptr;
  for (const auto& scheme : power["schemes"])
    if (ascii_iequals(scheme.value("guid", ""), guid)) return &scheme;
  return nullptr;
}

std::string scheme_line(const Json& scheme) {
  return "Power Scheme GUID: " + scheme.value("guid", "") + "  (" + scheme.value("name", "") + ")";
}

// Builds a random lowercase 8-4-4-4-12 hex GUID from one generator seeded once per process, so
// each duplicated scheme gets a new identifier.
std::string new_guid() {
  static std::mt19937_64 random{std::random_device{}()};
  static const char digits[] = "0123456789abcdef";
  std::string guid;
  for (int piece : {8, 4, 4, 4, 12}) {
    if (!guid.empty()) guid += '-';
    for (int i = 0; i < piece; ++i) guid += digits[random() % 16];
  }
  return guid;
}

const std::string no_such_scheme = "The power scheme, subgroup or setting specified does not exist.\r\n";
const std::string invalid_parameters = "Invalid Parameters -- try \"/?\" for help\r\n";

}  // namespace

RawRun powercfg_tool(SimPc& pc, std::span<const std::string> args) {
  if (args.empty()) return failed(invalid_parameters);
  const auto verb = ascii_lower(args[0]);
  // Only the verb and GUID are lowered; each branch also checks the exact argument count, so extra
  // arguments fall through to invalid_parameters.
  const std::string guid = args.size() > 1 ? ascii_lower(args[1]) : "";
  if ((verb == "/getactivescheme" || verb == "-getactivescheme") && args.size() == 1) {
    return pc.read("power", [](const Json& power) {
      // An active GUID that names no scheme is reported as an unexpected error instead of an empty
      // line.
      const Json* active = find_scheme(power, power.value("active", ""));
      if (active == nullptr) return failed("An unexpected error condition has occurred.\r\n");
      return printed(scheme_line(*active) + "\r\n");
    });
  }
  if ((verb == "/list" || verb == "-list") && args.size() == 1) {
    return pc.read("power", [](const Json& power) {
      std::string text = "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n";
      // With no schemes only the header is printed; the active scheme's line gets a trailing
      // asterisk.
      for (const auto& scheme : power.value("schemes", Json::array())) {
        text += scheme_line(scheme);
        if (ascii_iequals(scheme.value("guid", ""), power.value("active", ""))) text += " *";
        text += "\r\n";
      }
      return printed(text);
    });
  }
  if ((verb == "/setactive" || verb == "-setactive" || verb == "/s") && args.size() == 2) {
    return pc.change("power", [&](Json& power) {
      const Json* scheme = find_scheme(power, guid);
      if (scheme == nullptr) return failed(no_such_scheme);
      // Copies the stored GUID rather than the lowered argument, so active keeps the scheme's own
      // letter case.
      power["active"] = (*scheme)["guid"];
      return RawRun{};
    });
  }
  if ((verb == "-duplicatescheme" || verb == "/duplicatescheme") && args.size() == 2) {
    return pc.change("power", [&](Json& power) {
      const Json* source = find_scheme(power, guid);
      if (source == nullptr) return failed(no_such_scheme);
      // The copy gets a fresh GUID but the source's name, and it is appended without becoming
      // active.
      Json copy = {{"guid", new_guid()}, {"name", source->value("name", "")}};
      power["schemes"].push_back(copy);
      return printed(scheme_line(copy) + "\r\n");
    });
  }
  if ((verb == "/delete" || verb == "-delete" || verb == "/d") && args.size() == 2) {
    return pc.change("power", [&](Json& power) {
      // Refuses to delete the active scheme; otherwise it removes only the first scheme whose GUID
      // matches.
      if (find_scheme(power, guid) == nullptr) return failed(no_such_scheme);
      if (ascii_iequals(power.value("active", ""), guid))
        return failed(
            "Unable to perform operation. The requested operation is not allowed on the active power scheme.\r\n");
      auto& schemes = power["schemes"];
      // Breaking right after erase keeps the loop from advancing an iterator that erase has
      // invalidated.
      for (auto it = schemes.begin(); it != schemes.end(); ++it)
        if (ascii_iequals(it->value("guid", ""), guid)) {
          schemes.erase(it);
          break;
        }
      return RawRun{};
    });
  }
  // Unknown verbs and wrong argument counts fail in the same way.
  return failed(invalid_parameters);
}

// --- powershell -------------------------------------------------------------------------

namespace {

// powershell_tool recognises a script only when it equals list_script or enable_script exactly, or
// when it starts with create_prefix and ends with create_suffix.
constexpr std::string_view list_script =
    "@(Microsoft.PowerShell.Management\\Get-ComputerRestorePoint -ErrorAction Stop | "
    "Microsoft.PowerShell.Utility\\Select-Object SequenceNumber, Description, "
    "@{n='Created';e={$_.ConvertToDateTime($_.CreationTime).ToString('s')}}) | "
    "Microsoft.PowerShell.Utility\\ConvertTo-Json -Compress";
// A creation script is create_prefix, then the description, then create_suffix; checkpoint_failed
// imitates the output of its catch block.
constexpr std::string_view create_prefix = "try { Microsoft.PowerShell.Management\\Checkpoint-Computer -Description '";
constexpr std::string_view create_suffix =
    "' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop } catch { $e = $_.Exception; "
    "while ($e) { [Console]::Error.WriteLine('velocis-hresult: 0x{0:X8}' -f $e.HResult); "
    "$e = $e.InnerException }; [Console]::Error.WriteLine($_.Exception.Message); exit 1 }";
constexpr std::string_view enable_script =
    R"(Microsoft.PowerShell.Management\Enable-ComputerRestore -Drive ([IO.Path]::GetPathRoot([Environment]::GetFolderPath('Windows'))) -ErrorAction Stop)";
constexpr std::string_view utf8_output = "[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); ";

// The machine's display language ("language": "en" or "ja") picks the texts of errors, as
// Windows localises them.
bool japanese(SimPc& pc) {
  // Any value other than ja, including a missing key, gives English texts.
  return pc.read("machine", [](const Json& m) { return m.value("language", "en") == "ja"; });
}

// What the creation script's catch block prints: each HRESULT of the error chain, then the
// message. Checkpoint-Computer wraps the COM error in an InvalidOperationException.
RawRun checkpoint_failed(std::uint32_t com_error, std::string_view message) {
  // Prints the wrapper HRESULT first and then the COM error, each as eight uppercase hex digits:
  // com_error 0x80070005 gives a 0x80131509 line followed by a 0x80070005 line, then the message.
  char line[64];
  std::string text;
  for (std::uint32_t hresult : {0x80131509u, com_error}) {
    std::snprintf(line, sizeof line, "velocis-hresult: 0x%08X\r\n", hresult);
    text += line;
  }
  return failed(text + std::string(message) + "\r\n");
}

// UTF-8 text in a Windows code page, as a console writes it; a character the page lacks
// becomes "?".
std::string in_code_page(std::string_view text, unsigned code_page) {
  // Code page 65001 is UTF-8, so the text passes through unchanged; a page iconv cannot open also
  // returns the text unconverted.
  if (code_page == 65001) return std::string(text);
  iconv_t to = iconv_open(("CP" + std::to_string(code_page)).c_str(), "UTF-8");
  if (to == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  char buffer[256];
  auto* in = const_cast<char*>(text.data());
  std::size_t left = text.size();
  // Converts in 256-byte chunks and appends whatever each call produced; E2BIG only means the
  // chunk filled, so the loop calls again with fresh room.
  while (left > 0) {
    char* next = buffer;
    std::size_t room = sizeof buffer;
    std::size_t done = iconv(to, &in, &left, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';  // skip one character the page cannot hold
      // Steps past the lead byte and every continuation byte (10xxxxxx) after it, so a multi-byte
      // character costs exactly one '?'.
      do {
        ++in;
        --left;
      } while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  iconv_close(to);
  return out;
}

// PowerShell's error record: the message, then where in the one-line script it happened.
std::string error_record(std::string_view command, std::string_view message, std::string_view category) {
  return std::string(command) + " : " + std::string(message) + "\r\nAt line:1 char:1\r\n+ " + std::string(command) +
         " ...\r\n+ ~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n    + CategoryInfo          : " + std::string(category) +
         "\r\n    + FullyQualifiedErrorId : " + std::string(command) + "\r\n \r\n";
}

const std::string system_restore_path[] = {"SOFTWARE", "Microsoft", "Windows NT", "CurrentVersion", "SystemRestore"};

// The SystemRestore key of the "registry" section, created when asked to.
Json* system_restore_key(Json& registry, bool create) {
  // Walks down from HKLM along the fixed path, matching subkey names with ASCII case ignored; with
  // create set, missing levels are added as empty objects, otherwise any missing level yields
  // nullptr.
  Json* key = &registry["HKLM"];
  for (const auto& part : system_restore_path) {
    Json* child = nullptr;
    if (key->contains("subkeys"))
      for (auto it = (*key)["subkeys"].begin(); it != (*key)["subkeys"].end(); ++it)
        if (ascii_iequals(it.key(), part)) child = &*it;
    if (child == nullptr) {
      if (!create) return nullptr;
      (*key)["subkeys"][part] = Json::object();
      child = &(*key)["subkeys"][part];
    }
    key = child;
  }
  return key;
}

std::optional<std::uint32_t> creation_frequency(SimPc& pc) {
  // Uses change although it only reads, because system_restore_key takes a mutable section; with
  // create false nothing is added.
  return pc.change("registry", [](Json& registry) -> std::optional<std::uint32_t> {
    Json* key = system_restore_key(registry, false);
    if (key == nullptr || !key->contains("values")) return std::nullopt;
    // Returns the first SystemRestorePointCreationFrequency value that carries a dword; if there
    // is none, there is no override.
    for (const auto& v : (*key)["values"])
      if (ascii_iequals(v.value("name", ""), "SystemRestorePointCreationFrequency") && v.contains("dword"))
        return v["dword"].get<std::uint32_t>();
    return std::nullopt;
  });
}

// Formats seconds since the epoch as UTC in sortable form: 0 gives 1970-01-01T00:00:00.
std::string sortable_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

RawRun list_points(SimPc& pc) {
  // A caller that is not elevated gets PowerShell's access-denied error record, in the machine's
  // language, on stderr with status 1.
  if (!elevated(pc))
    return failed(error_record("Get-ComputerRestorePoint", japanese(pc) ? "アクセスが拒否されました" : "Access denied",
                               "NotSpecified: (:) [Get-ComputerRestorePoint], ManagementException"));
  return pc.read("restore", [](const Json& restore) {
    Json points = Json::array();
    for (const auto& p : restore.value("points", Json::array()))
      points.push_back({{"SequenceNumber", p.value("SequenceNumber", 0u)},
                        {"Description", p.value("Description", "")},
                        {"Created", p.value("Created", "")}});
    // Piped into ConvertTo-Json, an array is unrolled: nothing, one object, or an array.
    if (points.empty()) return printed("");
    // Only the three listed fields are output, so the stored created_at timestamp never appears;
    // an empty list prints nothing, without even a newline.
    return printed((points.size() == 1 ? points[0] : points).dump() + "\r\n");
  });
}

RawRun create_point(SimPc& pc, std::string_view description) {
  if (!elevated(pc))
    return checkpoint_failed(0x80070005u,
                             japanese(pc) ? "次のエラーのため、このコマンドを実行できません: アクセスが拒否されました。"
                                          : "This command cannot be run due to the error: Access is denied.");
  // A missing protection key counts as on; elevation is checked first, so a caller that is not
  // elevated sees access denied even when protection is off.
  bool on = pc.read("restore", [](const Json& r) { return r.value("protection", true); });
  if (!on)
    return checkpoint_failed(
        0x80070422u,
        japanese(pc) ? "次のエラーのため、このコマンドを実行できません: サービスを開始できません。無効になっているか、"
                       "有効なデバイスが関連付けられていません。"
                     : "This command cannot be run due to the error: The service cannot be started, either "
                       "because it is disabled or because it has no enabled devices associated with it.");
  auto window = pc.read("restore", [](const Json& r) -> std::optional<std::uint32_t> {
    if (!r.contains("window_minutes")) return std::nullopt;
    return r["window_minutes"].get<std::uint32_t>();
  });
  // A window_minutes in the restore section overrides the registry frequency, which overrides the
  // 1440-minute default; a window of 0 lets every call create a point.
  auto minutes = window ? *window : creation_frequency(pc).value_or(1440);
  // now is read once, so the same instant fills both Created and created_at.
  auto now = sim_now(pc);
  return pc.change("restore", [&](Json& restore) {
    auto& points = restore["points"];
    if (!points.is_array()) points = Json::array();
    // Windows makes at most one point per interval unless the frequency value says otherwise.
    if (!points.empty() && now - points.back().value("created_at", std::int64_t{0}) < std::int64_t(minutes) * 60)
      return printed(
          "WARNING: A new system restore point cannot be created because one has already been created within the "
          "past " +
          std::to_string(minutes) +
          " minutes. The frequency of restore point creation can be changed by "
          "creating the DWORD value 'SystemRestorePointCreationFrequency' under the registry key 'HKLM\\Software\\"
          "Microsoft\\Windows NT\\CurrentVersion\\SystemRestore'.\r\n");
    // Sequence numbers start at 1 and are kept in next_sequence rather than taken from the list's
    // length.
    auto sequence = restore.value("next_sequence", 1u);
    restore["next_sequence"] = sequence + 1;
    points.push_back({{"SequenceNumber", sequence},
                      {"Description", description},
                      {"Created", sortable_time(now)},
                      {"created_at", now}});
    return RawRun{};
  });
}

RawRun enable_protection(SimPc& pc) {
  if (!elevated(pc))
    return failed(error_record("Enable-ComputerRestore", "Access is denied.",
                               "NotSpecified: (:) [Enable-ComputerRestore], UnauthorizedAccessException"));
  // Only switches protection on; no point is created.
  set_system_protection(pc, true);
  return {};
}

}  // namespace

void set_system_protection(SimPc& pc, bool on) {
  // Sets the restore flag first, then creates the SystemRestore key path if needed and writes
  // RPSessionInterval as dword 1 for on or 0 for off; a values entry that is not an array is
  // replaced by an empty array.
  pc.change("restore", [&](Json& restore) { restore["protection"] = on; });
  pc.change("registry", [&](Json& registry) {
    Json& key = *system_restore_key(registry, true);
    Json& values = key["values"];
    if (!values.is_array()) values = Json::array();
    // Replaces only the first matching value and returns, so a second RPSessionInterval is never
    // appended.
    for (auto& v : values)
      if (ascii_iequals(v.value("name", ""), "RPSessionInterval")) {
        v = {{"name", "RPSessionInterval"}, {"dword", on ? 1 : 0}};
        return;
      }
    values.push_back({{"name", "RPSessionInterval"}, {"dword", on ? 1 : 0}});
  });
}

RawRun powershell_tool(SimPc& pc, std::span<const std::string> args) {
  // Accepts exactly these five switches, in this order and compared case-sensitively, with the
  // script as the sixth argument.
  const std::string_view expected[] = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"};
  bool shape = args.size() == 6;
  for (std::size_t i = 0; shape && i < 5; ++i) shape = args[i] == expected[i];
  if (!shape) return failed("The simulated PC runs only Velocis' restore-point scripts.\r\n");
  std::string_view script = args[5];
  // Redirected output is in the console's OEM code page unless the script asks for UTF-8.
  bool utf8 = script.starts_with(utf8_output);
  // The UTF-8 prefix is stripped before matching, so each script is recognised with or without it.
  if (utf8) script.remove_prefix(utf8_output.size());
  auto run = [&]() -> RawRun {
    if (script == list_script) return list_points(pc);
    if (script == enable_script) return enable_protection(pc);
    if (script.starts_with(create_prefix) && script.ends_with(create_suffix)) {
      auto description =
          script.substr(create_prefix.size(), script.size() - create_prefix.size() - create_suffix.size());
      // A description containing a quote would end the PowerShell string early, so such scripts
      // fall through to the unrecognised-command error.
      if (description.find('\'') == std::string_view::npos) return create_point(pc, description);
    }
    // The unknown term is the script's first space-separated word: for "Get-Foo -x" the error
    // names Get-Foo.
    auto word = script.substr(0, script.find(' '));
    return failed(std::string(word) + " : The term '" + std::string(word) +
                  "' is not recognized as the name of a cmdlet, function, script file, or operable program.\r\n");
  }();
  if (!utf8) {
    // A machine section without oem_code_page uses 437; both streams are converted.
    auto code_page = pc.read("machine", [](const Json& m) { return m.value("oem_code_page", 437u); });
    run.stdout_bytes = in_code_page(run.stdout_bytes, code_page);
    run.stderr_bytes = in_code_page(run.stderr_bytes, code_page);
  }
  return run;
}

RawRun rstrui_tool(SimPc& pc, std::span<const std::string>) {
  // Only counts openings, starting a missing counter at 0; nothing is printed.
  pc.change("restore", [](Json& restore) { restore["opened"] = restore.value("opened", 0u) + 1; });
  return {};
}

}  // namespace velocis::sim
