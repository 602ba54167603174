/*
 * Turns update manifest JSON text into an UpdateManifest. It checks that version parses as a
 * version and that platforms is an object whose entries are objects, each with a url. notes,
 * pub_date and signature default to empty. Every error gets the single prefix "invalid update
 * manifest: ".
 */
#include "shell/updater/manifest.h"

#include "base/json.h"
#include "shell/updater/version.h"

namespace velocis {

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  // The lambda lets TRY return early with a bare reason, which is prefixed once below.
  auto parsed = [&]() -> Result<UpdateManifest> {
    auto json = TRY(parse_json(text));
    if (!json.is_object()) return fail(type_mismatch(json, "an object"));
    UpdateManifest manifest;
    manifest.version = TRY(read_field(json, "version", read_string));
    if (auto valid = parse_version(manifest.version); !valid) return fail("field `version`: " + valid.error());
    manifest.notes = TRY(read_optional_field(json, "notes", read_string)).value_or("");
    manifest.pub_date = TRY(read_optional_field(json, "pub_date", read_string)).value_or("");
    const Json* platforms = TRY(field(json, "platforms"));
    if (!platforms->is_object()) return fail("field `platforms`: " + type_mismatch(*platforms, "an object"));
    // Entries are kept in the JSON object's iteration order.
    for (const auto& [name, entry] : platforms->items()) {
      auto package = [&]() -> Result<PlatformPackage> {
        if (!entry.is_object()) return fail(type_mismatch(entry, "an object"));
        return PlatformPackage{TRY(read_field(entry, "url", read_string)),
                               TRY(read_optional_field(entry, "signature", read_string)).value_or("")};
      }();
      // A failing entry names its key. Example: entry "x" without a url fails with "field
      // `platforms`: `x`: " followed by read_field's reason.
      if (!package) return fail("field `platforms`: `" + name + "`: " + package.error());
      manifest.platforms.emplace_back(name, std::move(*package));
    }
    return manifest;
  }();
  if (!parsed) return fail("invalid update manifest: " + parsed.error());
  return parsed;
}
}  // namespace velocis
