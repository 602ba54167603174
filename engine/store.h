#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace velocis {

inline constexpr std::string_view app_identifier = "com.velocis.optimizer";

// Roaming application data joined with the application identifier.
Result<std::string> resolve_data_dir(Environment& env);
Result<void> create_directories(FileSystem& fs, std::string_view path);

// The whole file as UTF-8 text; nullopt when it does not exist. Any other failure, invalid
// UTF-8 included, is an error that names the file.
Result<std::optional<std::string>> read_text_file(FileSystem& fs, std::string_view path);

// The load policy of snapshots.json: nullopt for a missing or blank file (an empty list to the
// owner); an unreadable file or invalid JSON is an error that must stop start-up. Errors name
// the file: the user has to repair it by hand.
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

// Temporary file beside the target (extension replaced by "json.tmp"), then a rename over it.
// A failure at any step leaves the target as it was.
Result<void> save_atomically(FileSystem& fs, std::string_view path, std::string_view text);

enum class Parents { MustExist, Create };
Result<void> save_in_place(FileSystem& fs, std::string_view path, std::string_view text,
                           Parents parents = Parents::MustExist);

}  // namespace velocis
