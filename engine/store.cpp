#include "engine/store.h"

#include "base/paths.h"
#include "base/text.h"

namespace velocis {

Result<std::string> resolve_data_dir(Environment& env) {
  auto roaming = env.roaming_app_data();
  if (!roaming) return fail(os_error_text(roaming.error()));
  return join_path(*roaming, app_identifier);
}

Result<void> create_directories(FileSystem& fs, std::string_view path) {
  auto made = fs.create_directories(path);
  if (!made) return fail(os_error_text(made.error()));
  return {};
}

Result<std::optional<std::string>> read_text_file(FileSystem& fs, std::string_view path) {
  auto bytes = fs.read_file(path);
  if (!bytes) {
    if (bytes.error().code == win_error::file_not_found || bytes.error().code == win_error::path_not_found)
      return std::nullopt;
    return fail(std::string(path) + " cannot be read: " + os_error_text(bytes.error()));
  }
  if (!is_valid_utf8(*bytes)) return fail(std::string(path) + " is not valid UTF-8 text");
  return std::optional(std::move(*bytes));
}

std::string damaged_file_text(std::string_view path, std::string_view what) {
  return std::string(path) + " is damaged: " + std::string(what);
}

Result<std::optional<Json>> load_json_strict(FileSystem& fs, std::string_view path) {
  auto text = TRY(read_text_file(fs, path));
  if (!text) return std::nullopt;
  auto trimmed = trim_unicode_whitespace(*text);
  if (trimmed.empty()) return std::nullopt;
  // Lines and columns count from the file's first character: the leading whitespace stays for
  // the decoder to skip, as line breaks and spaces.
  std::string decoded;
  for (char32_t c : utf8_to_utf32(std::string_view(*text).substr(0, trimmed.data() - text->data())))
    decoded += c == U'\n' ? '\n' : ' ';
  decoded += trimmed;
  auto json = parse_json(decoded);
  if (!json) return fail(damaged_file_text(path, json.error()));
  return std::optional(std::move(*json));
}

std::optional<Json> load_json_forgiving(FileSystem& fs, std::string_view path) {
  auto json = load_json_strict(fs, path);
  if (!json) return std::nullopt;
  return *json;
}

Result<void> save_atomically(FileSystem& fs, std::string_view path, std::string_view text) {
  TRY(create_directories(fs, parent_path(path)));
  auto temp = with_extension(path, "json.tmp");
  if (auto written = fs.write_file(temp, text); !written) return fail(os_error_text(written.error()));
  if (auto renamed = fs.rename_over(temp, path); !renamed) return fail(os_error_text(renamed.error()));
  return {};
}

Result<void> save_in_place(FileSystem& fs, std::string_view path, std::string_view text, Parents parents) {
  if (parents == Parents::Create) TRY(create_directories(fs, parent_path(path)));
  if (auto written = fs.write_file(path, text); !written) return fail(os_error_text(written.error()));
  return {};
}

}  // namespace velocis
