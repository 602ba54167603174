#include "engine/restore.h"

#include <algorithm>
#include <mutex>

#include "base/paths.h"
#include "base/text.h"
#include "engine/store.h"

namespace velocis {

const std::string_view list_restore_points_script =
    "@(Microsoft.PowerShell.Management\\Get-ComputerRestorePoint -ErrorAction Stop | "
    "Microsoft.PowerShell.Utility\\Select-Object SequenceNumber, Description, "
    "@{n='Created';e={$_.ConvertToDateTime($_.CreationTime).ToString('s')}}) | "
    "Microsoft.PowerShell.Utility\\ConvertTo-Json -Compress";

// The system drive is the Windows folder's root as Windows reports it, not a variable the
// user's environment could set.
const std::string_view enable_protection_script =
    R"(Microsoft.PowerShell.Management\Enable-ComputerRestore -Drive ([IO.Path]::GetPathRoot([Environment]::GetFolderPath('Windows'))) -ErrorAction Stop)";

namespace {

// As Get-ComputerRestorePoint names them.
constexpr std::tuple restore_point_fields{
    field("SequenceNumber", &RestorePoint::sequence_number),
    field("Description", &RestorePoint::description),
    field("Created", &RestorePoint::created),
};

}  // namespace

Json to_json(const RestorePoint& point) { return write_record(point, restore_point_fields); }

Result<RestorePoint> read_restore_point(const Json& json) {
  return read_record<RestorePoint>(json, restore_point_fields);
}

Json to_json(const RestoreStatus& status) {
  Json json = {{"status", enum_name(status.kind, restore_status_names)}};
  if (status.kind == RestoreStatus::Kind::Failed) json["detail"] = status.detail;
  if (!status.note.empty()) json["note"] = status.note;
  if (status.no_point) json["no_point"] = true;
  return json;
}

std::string sanitise_description(std::string_view description) {
  std::string kept;
  for (char c : description)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') kept += c;
  return kept;
}

// On failure the script prints the HRESULT of the error and of each inner error, one per line,
// before the message: the message is in the system's language, the codes are not.
std::string create_restore_point_script(std::string_view description) {
  return "try { Microsoft.PowerShell.Management\\Checkpoint-Computer -Description '" +
         sanitise_description(description) +
         "' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop } catch { $e = $_.Exception; "
         "while ($e) { [Console]::Error.WriteLine('" +
         std::string(hresult_marker) +
         "0x{0:X8}' -f $e.HResult); "
         "$e = $e.InnerException }; [Console]::Error.WriteLine($_.Exception.Message); exit 1 }";
}

namespace {

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// HRESULT_FROM_WIN32(ERROR_SERVICE_DISABLED): System Restore reports that it is disabled.
constexpr std::string_view service_disabled = "0x80070422";

struct ScriptError {
  std::vector<std::string> hresults;  // as printed, "0x" and eight upper-case digits
  std::string message;                // the rest, as PowerShell wrote it
};

ScriptError read_script_error(std::string_view stderr_text) {
  ScriptError error;
  std::size_t start = 0;
  while (start <= stderr_text.size()) {
    auto end = stderr_text.find('\n', start);
    if (end == std::string_view::npos) end = stderr_text.size();
    auto line = stderr_text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(hresult_marker))
      error.hresults.emplace_back(line.substr(hresult_marker.size()));
    else
      error.message.append(line).append("\n");
    start = end + 1;
  }
  error.message = trimmed(error.message);
  return error;
}

}  // namespace

Result<std::vector<RestorePoint>> list_restore_points(CommandRunner& runner) {
  auto run = TRY(run_powershell(runner, list_restore_points_script));
  if (run.status != 0) return fail(trimmed(run.stderr_text));
  auto text = trimmed(run.stdout_text);
  std::vector<RestorePoint> points;
  if (text.empty()) return points;
  auto json = TRY(parse_json(text));
  // ConvertTo-Json prints a single point as an object, several as an array.
  if (text.starts_with("["))
    points = TRY(read_list(json, read_restore_point, EntryNames::Omitted));
  else
    points.push_back(TRY(read_restore_point(json)));
  std::stable_sort(points.begin(), points.end(),
                   [](const RestorePoint& a, const RestorePoint& b) { return a.sequence_number > b.sequence_number; });
  return points;
}

namespace {

// The frequency value is saved and put back around each creation; two creations at once
// could put back each other's 0.
std::mutex creation_lock;

RestoreStatus failed(std::string detail) { return {RestoreStatus::Kind::Failed, std::move(detail)}; }

}  // namespace

Result<RestoreRecords> restore_records(FileSystem& files) {
  return RestoreRecords{files, TRY(files.admin_folder(restore_records_folder))};
}

Result<std::optional<RestoreRecords>> left_restore_records(FileSystem& files, Environment& environment) {
  auto program_data = environment.known_folder(KnownFolder::ProgramData);
  if (!program_data) return fail(program_data.error());
  auto folder = join_path(join_path(*program_data, "Velocis"), restore_records_folder);
  if (!files.attributes(folder)) return std::optional<RestoreRecords>();
  // It exists: taken and checked as any admin folder is before anything in it is believed.
  return std::optional(TRY(restore_records(files)));
}

namespace {

constexpr std::string_view frequency = "SystemRestorePointCreationFrequency";

std::string frequency_path(const RestoreRecords& records) { return join_path(records.folder, frequency_record_file); }
std::string last_point_path(const RestoreRecords& records) { return join_path(records.folder, last_point_file); }

Result<void> write_frequency(const RestoreRecords& records, const RegValue& kept) {
  Json json = {{std::string(frequency), to_json(kept)}};
  return save_atomically(records.files, frequency_path(records), to_indented(json), Parents::MustExist);
}

void drop_frequency(const RestoreRecords& records) { (void)records.files.delete_file(frequency_path(records)); }

struct LastPoint {
  std::int64_t made_at = 0;  // seconds since 1970
};
constexpr std::tuple last_point_fields{field("made_at", &LastPoint::made_at)};

// Only Velocis writes there; a file it cannot read counts as no point made.
std::optional<LastPoint> read_last_point(const RestoreRecords& records) {
  auto json = load_json_forgiving(records.files, last_point_path(records));
  if (!json) return std::nullopt;
  auto point = read_record<LastPoint>(*json, last_point_fields);
  return point ? std::optional(*point) : std::nullopt;
}

Result<void> write_last_point(const RestoreRecords& records, const std::optional<LastPoint>& point) {
  if (!point) {
    auto removed = records.files.delete_file(last_point_path(records));
    if (!removed && removed.error().code != win_error::file_not_found) return fail(removed.error());
    return {};
  }
  return save_atomically(records.files, last_point_path(records), to_indented(write_record(*point, last_point_fields)),
                         Parents::MustExist);
}

std::string recent_point_note(std::int64_t seconds_ago) {
  auto minutes = seconds_ago / 60;
  std::string ago = minutes == 0   ? "less than a minute ago"
                    : minutes == 1 ? "1 minute ago"
                                   : std::to_string(minutes) + " minutes ago";
  return "No new restore point was made: Velocis made one " + ago + ", and it makes at most one every " +
         std::to_string(restore_point_interval / 60) + " minutes.";
}

// Windows can end Checkpoint-Computer without error and make nothing, saying why at most in a
// warning on its output: only the list shows whether the point is there.
RestoreStatus check_point_made(CommandRunner& runner, std::optional<std::uint32_t> newest_before,
                               std::string_view description, std::string_view output) {
  auto after = list_restore_points(runner);
  if (!after) return failed("Velocis could not list the restore points to check the new one: " + after.error());
  const auto wanted = sanitise_description(description);
  bool made = std::any_of(after->begin(), after->end(), [&](const RestorePoint& point) {
    return point.description == wanted && (!newest_before || point.sequence_number > *newest_before);
  });
  if (made) return {RestoreStatus::Kind::Created, {}};
  auto said = trimmed(output);
  RestoreStatus none = failed("Windows made no restore point" + (said.empty() ? std::string(".") : ": " + said));
  none.no_point = true;
  return none;
}

// The creation itself, with the frequency held at 0; under the creation lock.
RestoreStatus create_point(RegistryAccess& registry, CommandRunner& runner, const RestoreRecords& records,
                           std::string_view description) {
  auto kept = registry.read_value(Hive::Hklm, system_restore_key, frequency);
  if (!kept) return failed(kept.error());
  if (auto written = write_frequency(records, *kept); !written) return failed(written.error());
  // Windows makes at most one point per day unless this is 0.
  if (auto held = registry.write_value(Hive::Hklm, system_restore_key, frequency, RegValue::Dword{0}); !held) {
    drop_frequency(records);
    return failed(held.error());
  }
  // The newest point before, to tell a new one from it; the list is read as late as it can be.
  auto before = list_restore_points(runner);
  auto run = before ? run_powershell(runner, create_restore_point_script(description))
                    : Result<RunOutput>(std::unexpected(before.error()));
  // A value that could not be put back stays recorded for the next start.
  if (registry.write_value(Hive::Hklm, system_restore_key, frequency, *kept)) drop_frequency(records);

  if (!run) return failed(run.error());
  if (run->status == 0) {
    // Newest first.
    auto newest_before = before->empty() ? std::nullopt : std::optional(before->front().sequence_number);
    return check_point_made(runner, newest_before, description, run->stdout_text);
  }
  auto error = read_script_error(run->stderr_text);
  bool disabled = std::find(error.hresults.begin(), error.hresults.end(), service_disabled) != error.hresults.end();
  // The English word stays for an error that carries no code of its own.
  if (disabled || ascii_lower(error.message).find("disabled") != std::string::npos)
    return {RestoreStatus::Kind::ProtectionOff, {}};
  return failed(error.message);
}

}  // namespace

RestoreStatus make_restore_point(RegistryAccess& registry, CommandRunner& runner, FileSystem& files, Environment& clock,
                                 std::string_view description) {
  auto interval = registry.read_value(Hive::Hklm, system_restore_key, "RPSessionInterval");
  if (interval && interval->dword() && *interval->dword() == 0) return {RestoreStatus::Kind::ProtectionOff, {}};
  auto made_records = restore_records(files);
  if (!made_records) return failed(made_records.error());
  const auto& records = *made_records;

  std::lock_guard lock(creation_lock);
  const auto now = clock.now();
  const auto last = read_last_point(records);
  // A time ahead of the clock (the clock was set back) limits nothing.
  if (last && now >= last->made_at && now - last->made_at < restore_point_interval)
    return {RestoreStatus::Kind::Created, {}, recent_point_note(now - last->made_at)};
  // Written before Windows is asked, so that a point made just before a crash still counts;
  // put back when none was made.
  if (auto written = write_last_point(records, LastPoint{now}); !written) return failed(written.error());
  auto status = create_point(registry, runner, records, description);
  if (status.kind != RestoreStatus::Kind::Created) (void)write_last_point(records, last);
  return status;
}

Result<void> put_back_recorded_frequency(RegistryAccess& registry, const RestoreRecords& records) {
  std::lock_guard lock(creation_lock);
  const auto path = frequency_path(records);
  auto text = records.files.read_file(path);
  if (!text) {
    if (is_not_found(text.error())) return {};
    return fail(text.error());
  }
  auto recorded = [&]() -> Result<RegValue> {
    auto json = TRY(parse_json(*text));
    if (!json.is_object() || !json.contains(frequency)) return fail(path + ": no " + std::string(frequency));
    return read_reg_value(json.at(std::string(frequency)));
  }();
  auto now = TRY(registry.read_value(Hive::Hklm, system_restore_key, frequency));
  if (recorded && now == RegValue(RegValue::Dword{0}))
    TRY(registry.write_value(Hive::Hklm, system_restore_key, frequency, *recorded));
  drop_frequency(records);
  if (!recorded) return fail(recorded.error());
  return {};
}

Result<void> enable_system_protection(CommandRunner& runner) {
  auto run = TRY(run_powershell(runner, enable_protection_script));
  if (run.status != 0) return fail(trimmed(run.stderr_text));
  return {};
}

Result<void> open_system_restore(ProcessLauncher& launcher) {
  auto started = launcher.start_detached("rstrui.exe", "rstrui.exe");
  if (!started) return fail(started.error());
  return {};
}

}  // namespace velocis
