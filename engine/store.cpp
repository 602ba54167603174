#include "engine/store.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "base/paths.h"
#include "base/text.h"

namespace velocis {

namespace {

// The refusals of a kept folder in our words; anything else as the system says it.
std::string kept_folder_error(FileSystem& fs, std::string_view folder, OsError error) {
  if (error.code == win_error::stopped_on_symlink) {
    if (auto attributes = fs.attributes(folder); !attributes || !attributes->reparse_point)
      return std::string(folder) +
             " is reached through a link (junction or symbolic link) on its way; Velocis keeps its files only "
             "in a plain folder below plain folders. Delete the link and start Velocis again.";
    return std::string(folder) +
           " is a link (junction or symbolic link), not a folder; Velocis keeps its files only "
           "in a plain folder. Delete the link and start Velocis again.";
  }
  if (error.code == win_error::invalid_owner)
    return std::string(folder) +
           " belongs to another account; Velocis keeps its files only in a folder of this user, "
           "Administrators or SYSTEM.";
  return std::string(folder) + " cannot be opened: " + os_error_text(error);
}

std::string link_in_place_text(std::string_view path) {
  return std::string(path) +
         " is a link (junction or symbolic link), not a file; Velocis never reads or writes "
         "through a link. Delete it and try again.";
}

Result<std::unique_ptr<KeptFolder>> open_kept(FileSystem& fs, std::string_view folder) {
  auto kept = fs.open_kept_folder(folder);
  if (!kept) return fail(kept_folder_error(fs, folder, kept.error()));
  return std::move(*kept);
}

// The bytes of one of our files; nullopt when it or its folder does not exist.
Result<std::optional<std::string>> read_kept_file(FileSystem& fs, std::string_view path) {
  auto folder = fs.open_kept_folder(parent_path(path));
  if (!folder && is_not_found(folder.error())) return std::nullopt;
  if (!folder) return fail(kept_folder_error(fs, parent_path(path), folder.error()));
  auto bytes = (*folder)->read(file_name(path));
  if (!bytes) {
    if (is_not_found(bytes.error())) return std::nullopt;
    if (bytes.error().code == win_error::stopped_on_symlink) return fail(link_in_place_text(path));
    return fail(std::string(path) + " cannot be read: " + os_error_text(bytes.error()));
  }
  if (!is_valid_utf8(*bytes)) return fail(std::string(path) + " is not valid UTF-8 text");
  return std::optional(std::move(*bytes));
}

// Sixteen hex digits nobody can guess ahead: a name planted beforehand never meets ours.
std::string fresh_temporary_name(std::string_view name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(name);
  out += '.';
  auto bits = random();
  for (int i = 0; i < 16; ++i, bits >>= 4) out += digits[bits & 15];
  return out + ".tmp";
}

// A file's text as JSON; nullopt when it is blank.
Result<std::optional<Json>> decode_json(std::string_view path, std::string_view text) {
  auto trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  // Lines and columns count from the file's first character: the leading whitespace stays for
  // the decoder to skip, as line breaks and spaces.
  std::string decoded;
  for (char32_t c : utf8_to_utf32(text.substr(0, trimmed.data() - text.data()))) decoded += c == U'\n' ? '\n' : ' ';
  decoded += trimmed;
  auto json = parse_json(decoded);
  if (!json) return fail(damaged_file_text(path, json.error()));
  return std::optional(std::move(*json));
}

// "20261217T213906Z": ISO 8601's basic form, which a Windows file name can hold.
std::string utc_stamp(std::chrono::system_clock::time_point at) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(seconds)};
  std::chrono::hh_mm_ss time{seconds - std::chrono::floor<std::chrono::days>(seconds)};
  char out[32];
  std::snprintf(out, sizeof out, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

// Writes `text` under a fresh temporary name in `folder`, then renames it over `name`.
Result<void> replace_in(KeptFolder& folder, std::string_view path, std::string_view text) {
  auto name = file_name(path);
  auto temporary = fresh_temporary_name(name);
  if (auto written = folder.create_new(temporary, text); !written) return fail(written.error());
  // Antivirus and the search indexer open a freshly written file for a moment, and a rename over
  // it then fails with access denied or a sharing violation: a few tries, waiting a little longer
  // each time (20 to 160 ms, 300 ms in all).
  constexpr int rename_tries = 5;
  auto renamed = folder.rename_over(temporary, name);
  for (int attempt = 1;
       !renamed && attempt < rename_tries &&
       (renamed.error().code == win_error::access_denied || renamed.error().code == win_error::sharing_violation);
       ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
    renamed = folder.rename_over(temporary, name);
  }
  if (!renamed) {
    (void)folder.remove(temporary);
    if (renamed.error().code == win_error::stopped_on_symlink) return fail(link_in_place_text(path));
    return fail(renamed.error());
  }
  return {};
}

// Copies the file at `path` beside it when it is damaged; its name when it was.
Result<std::optional<std::string>> keep_if_damaged(KeptFolder& folder, std::string_view path,
                                                   const std::function<bool(const Json&)>& loads) {
  auto bytes = folder.read(file_name(path));
  if (!bytes && is_not_found(bytes.error())) return std::nullopt;
  if (!bytes && bytes.error().code == win_error::stopped_on_symlink) return fail(link_in_place_text(path));
  if (!bytes)
    return fail(std::string(path) + " cannot be read, so it was not replaced: " + os_error_text(bytes.error()));
  if (is_valid_utf8(*bytes)) {
    auto json = decode_json(path, *bytes);
    if (json && (!*json || loads(**json))) return std::nullopt;
  }
  auto name = file_name(path);
  auto stem = name.substr(0, name.rfind('.'));
  auto stamp = utc_stamp(std::chrono::system_clock::now());
  // Two damages within a second get "-2", "-3", ...: an earlier aside is never replaced.
  constexpr int names_per_second = 100;
  for (int n = 1; n <= names_per_second; ++n) {
    auto aside = std::string(stem) + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
    auto written = folder.create_new(aside, *bytes);
    if (written) return join_path(parent_path(path), aside);
    if (written.error().code != win_error::file_exists)
      return fail(std::string(path) + " is damaged and could not be kept aside as " + aside +
                  ", so it was not replaced: " + os_error_text(written.error()));
  }
  return fail(
      std::string(path) +
      " is damaged and could not be kept aside (too many damaged copies within a second), so it was not replaced");
}

}  // namespace

Result<std::string> resolve_data_dir(Environment& env) {
  auto roaming = env.known_folder(KnownFolder::RoamingAppData);
  if (!roaming) return fail(roaming.error());
  return join_path(*roaming, app_identifier);
}

Result<void> create_directories(FileSystem& fs, std::string_view path) {
  auto made = fs.create_directories(path);
  if (!made && made.error().code == win_error::stopped_on_symlink)
    return fail(kept_folder_error(fs, path, made.error()));
  if (!made) return fail(made.error());
  return {};
}

Result<std::string> prepare_data_dir(FileSystem& fs, Environment& env) {
  auto dir = TRY(resolve_data_dir(env));
  TRY(create_directories(fs, dir));
  const std::string another_accounts =
      dir +
      " belongs to another account than the one Velocis runs as; Velocis keeps its files only in a folder of its "
      "own account, never in another's (its known folder may have been redirected). Delete the folder or set its "
      "known folder back, and start Velocis again.";
  auto kept = fs.open_kept_folder(dir);
  if (!kept && kept.error().code == win_error::invalid_owner) return fail(another_accounts);
  if (!kept) return fail(kept_folder_error(fs, dir, kept.error()));
  auto facts = (*kept)->facts();
  if (!facts) return fail(dir + " cannot be opened: " + os_error_text(facts.error()));
  if (facts->owned_by_this_account) return dir;
  // A Velocis from before made its folder with its elevated token, which gives it to
  // Administrators: taken where the known folder it lies in is this account's own, so that
  // another account's folder of that kind is still refused.
  if (!facts->owned_by_administrators) return fail(another_accounts);
  auto above = fs.open_kept_folder(parent_path(dir));
  auto above_facts = above ? (*above)->facts() : OsResult<FolderFacts>(std::unexpected(above.error()));
  if (!above_facts || !above_facts->owned_by_this_account) return fail(another_accounts);
  return dir;
}

Result<std::optional<std::string>> read_text_file(FileSystem& fs, std::string_view path) {
  auto bytes = fs.read_file(path);
  if (!bytes) {
    if (is_not_found(bytes.error())) return std::nullopt;
    return fail(std::string(path) + " cannot be read: " + os_error_text(bytes.error()));
  }
  if (!is_valid_utf8(*bytes)) return fail(std::string(path) + " is not valid UTF-8 text");
  return std::optional(std::move(*bytes));
}

std::string damaged_file_text(std::string_view path, std::string_view what) {
  return std::string(path) + " is damaged: " + std::string(what);
}

Result<std::optional<Json>> load_json_strict(FileSystem& fs, std::string_view path) {
  auto text = TRY(read_kept_file(fs, path));
  if (!text) return std::nullopt;
  return decode_json(path, *text);
}

std::optional<Json> load_json_forgiving(FileSystem& fs, std::string_view path) {
  auto json = load_json_strict(fs, path);
  if (!json) return std::nullopt;
  return *json;
}

Result<void> save_atomically(FileSystem& fs, std::string_view path, std::string_view text, Parents parents) {
  auto folder_path = parent_path(path);
  if (parents == Parents::Create) TRY(create_directories(fs, folder_path));
  auto folder = TRY(open_kept(fs, folder_path));
  return replace_in(*folder, path, text);
}

Result<std::optional<std::string>> save_keeping_damaged(FileSystem& fs, std::string_view path, std::string_view text,
                                                        const std::function<bool(const Json&)>& loads,
                                                        Parents parents) {
  auto folder_path = parent_path(path);
  if (parents == Parents::Create) TRY(create_directories(fs, folder_path));
  auto folder = TRY(open_kept(fs, folder_path));
  auto aside = TRY(keep_if_damaged(*folder, path, loads));
  TRY(replace_in(*folder, path, text));
  return aside;
}

}  // namespace velocis
