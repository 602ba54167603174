#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace velocis {

inline constexpr std::string_view app_identifier = "com.velocis.optimizer";

// The RoamingAppData known folder joined with the application identifier.
Result<std::string> resolve_data_dir(Environment& env);
// Creates the folder and its missing parents, never through a link.
Result<void> create_directories(FileSystem& fs, std::string_view path);
// The data directory, made if missing, and checked as setup needs it: every folder on its way a
// plain folder, and the folder itself owned by the account Velocis runs as. Its known folder is
// the user's to redirect, and another administrator's folder holds their undo records.
Result<std::string> prepare_data_dir(FileSystem& fs, Environment& env);

// The whole file as UTF-8 text, by its path; nullopt when it does not exist. Any other failure,
// invalid UTF-8 included, is an error that names the file. For the files of other programs:
// Velocis' own are read by the functions below.
Result<std::optional<std::string>> read_text_file(FileSystem& fs, std::string_view path);

// Velocis' own files (the data directory) are read and saved through their folder, opened as a
// KeptFolder: any program of the user can write there, and a link in a file's place (or in the
// folder's) is refused with an error that names it, never followed.

// The load policy of snapshots.json: nullopt for a missing or blank file (an empty list to the
// owner); an unreadable file, a link in its place or invalid JSON is an error that must stop
// start-up. Errors name the file: the user has to repair it by hand.
Result<std::optional<Json>> load_json_strict(FileSystem& fs, std::string_view path);

// "<path> is damaged: <what>"
std::string damaged_file_text(std::string_view path, std::string_view what);

// load_json_strict, then the owner's reader; its error names the file too, e.g.
// C:\...\snapshots.json is damaged: entry 2 of 3: missing field `tweak_id`
template <class Reader>
auto load_record_strict(FileSystem& fs, std::string_view path, Reader reader)
    -> Result<std::optional<typename decltype(reader(Json()))::value_type>> {
  auto json = load_json_strict(fs, path);
  if (!json) return std::unexpected(json.error());
  if (!*json) return std::nullopt;
  auto record = reader(**json);
  if (!record) return std::unexpected(damaged_file_text(path, record.error()));
  return std::optional(std::move(*record));
}

// The policy of every other file: the decoded JSON, or nullopt (the owner's default) on any
// failure whatsoever.
std::optional<Json> load_json_forgiving(FileSystem& fs, std::string_view path);

enum class Parents { MustExist, Create };

// Every save: a new temporary file of a fresh name beside the target ("<name>.<16 hex
// digits>.tmp", created only if no file or link has that name), then a rename over the target.
// A failure at any step leaves the target as it was and removes the temporary file; a link in
// the target's place is refused, never written through nor replaced.
Result<void> save_atomically(FileSystem& fs, std::string_view path, std::string_view text,
                             Parents parents = Parents::Create);

// The save of a file loaded by load_json_forgiving, whose owner started again from its default
// when the file could not be loaded: a file in its place that is not blank and not JSON its owner
// `loads` is first kept beside it, byte for byte, as "<stem>.damaged-<UTC time>.json" under a
// name no earlier one has, so the next save never throws a damaged file away. A file that
// cannot be read or kept aside fails the save and stays as it is. The aside's path, when one was
// made.
Result<std::optional<std::string>> save_keeping_damaged(FileSystem& fs, std::string_view path, std::string_view text,
                                                        const std::function<bool(const Json&)>& loads,
                                                        Parents parents = Parents::Create);

}  // namespace velocis
