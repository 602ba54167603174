/*
 * Backs the simulated PC with files on disk. Each state section is loaded lazily from its JSON
 * file, or else from the embedded default profile, then cached in memory and rewritten whole
 * through a temporary file when saved. Opening a PC creates its state folder and, the first time,
 * fills the drive from the profile's drive-*.json files, leaving a marker so later opens skip that
 * step. Fault lookups read the "faults" section under the same recursive mutex, so they can run
 * while a section is being changed.
 */
#include "platform/sim/pc.h"

#include <algorithm>
#include <fstream>
#include <vector>
#include <sstream>
#include <system_error>

#include "base/text.h"
#include "base/embedded.h"
#include "platform/sim/drive.h"

namespace velocis {
std::span<const EmbeddedFile> sim_profile_files();
}

namespace velocis::sim {

namespace {

std::string read_all(const std::filesystem::path& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields found false and an empty string, while a readable empty
  // file is found with empty text.
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string_view as_text(const EmbeddedFile& file) {
  return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
}

// Objects merge key by key; arrays append; anything else replaces.
void merge_into(Json& target, const Json& source) {
  // For example, target {"a":{"x":1},"l":[1]} merged with {"a":{"y":2},"l":[2],"n":3} gives
  // {"a":{"x":1,"y":2},"l":[1,2],"n":3}.
  for (auto it = source.begin(); it != source.end(); ++it) {
    auto existing = target.find(it.key());
    if (existing == target.end()) {
      target[it.key()] = *it;
    } else if (existing->is_object() && it->is_object()) {
      merge_into(*existing, *it);
    } else if (existing->is_array() && it->is_array()) {
      existing->insert(existing->end(), it->begin(), it->end());
    } else {
      *existing = *it;
    }
  }
}

}  // namespace

// "<section>.json" and every "<section>-<part>.json", merged in name order, so that each
// area of the program keeps its own part of a section (registry-tweaks.json, ...).
Json profile_section(std::string_view section) {
  std::string whole = std::string(section) + ".json";
  std::string part = std::string(section) + "-";
  std::vector<const EmbeddedFile*> files;
  for (const auto& file : sim_profile_files())
    if (file.path == whole || (file.path.starts_with(part) && file.path.ends_with(".json"))) files.push_back(&file);
  // Plain string order puts parts before the whole file because '-' sorts below '.'. So
  // "gpu-extra.json" merges before "gpu.json", and the whole file's scalars win.
  std::sort(files.begin(), files.end(), [](auto* a, auto* b) { return a->path < b->path; });
  Json merged = Json::object();
  for (const auto* file : files) {
    auto json = parse_json(as_text(*file));
    // Files that fail to parse or are not objects are skipped without an error.
    if (json && json->is_object()) merge_into(merged, *json);
  }
  return merged;
}

Result<std::shared_ptr<SimPc>> SimPc::open(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "state", ec);
  if (ec) return fail("cannot create the simulated PC in " + dir.string() + ": " + ec.message());
  std::shared_ptr<SimPc> pc(new SimPc(dir));
  TRY(pc->fill_if_new());
  return pc;
}

namespace {

std::filesystem::path filled_marker(const std::filesystem::path& dir) { return dir / "state" / "filled"; }

// Creates the entries of the default profile's drive-<part>.json files whose part is wanted,
// then marks the drive as filled.
template <class Wanted>
Result<void> fill_drive(const std::filesystem::path& dir, Wanted wanted) {
  for (const auto& file : sim_profile_files()) {
    std::string_view name = file.path;
    if (!name.starts_with("drive-") || !name.ends_with(".json")) continue;
    // Strips "drive-" (6 characters) and ".json" (5), so "drive-games.json" is asked about part
    // "games".
    if (!wanted(name.substr(6, name.size() - 6 - 5))) continue;
    auto entries = parse_json(as_text(file));
    // A damaged file stops the fill before the marker is written. The next open therefore retries
    // every file, on top of any entries already created.
    if (!entries) return fail("damaged sim profile " + std::string(file.path) + ": " + entries.error());
    TRY(create_drive_entries(dir / "drive", *entries));
  }
  // The marker is written even when no part was wanted, so the drive then counts as filled.
  std::ofstream(filled_marker(dir)) << "1";
  return {};
}

}  // namespace

Result<void> fill_drive_parts(const std::filesystem::path& dir, std::span<const std::string_view> parts) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "state", ec);
  if (ec) return fail("cannot create the simulated PC in " + dir.string() + ": " + ec.message());
  // Must run before SimPc::open, which would otherwise fill the whole drive and write the marker.
  if (std::filesystem::exists(filled_marker(dir)))
    return fail("the simulated PC in " + dir.string() + " is filled already");
  return fill_drive(dir,
                    [&](std::string_view part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); });
}

Result<void> SimPc::fill_if_new() {
  if (std::filesystem::exists(filled_marker(dir_))) return {};
  // Files of the default profile: every drive-*.json lists entries to create.
  return fill_drive(dir_, [](std::string_view) { return true; });
}

Json& SimPc::load(std::string_view section) {
  auto it = sections_.find(section);
  if (it != sections_.end()) return it->second;
  bool found = false;
  auto text = read_all(dir_ / "state" / (std::string(section) + ".json"), found);
  Json state;
  if (found) {
    auto json = parse_json(text);
    // A state file that no longer parses falls back to the profile's default, just as a missing
    // one does.
    state = json ? *json : profile_section(section);
  } else {
    state = profile_section(section);
  }
  // std::map nodes never move, so the returned reference stays valid while other sections are
  // added.
  return sections_.emplace(std::string(section), std::move(state)).first->second;
}

void SimPc::save(std::string_view section) {
  auto path = dir_ / "state" / (std::string(section) + ".json");
  auto temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << sections_.at(std::string(section)).dump(2);
  }
  std::error_code ec;
  // Writing to the .tmp file first and then renaming means this step never leaves the real file
  // half-written.
  std::filesystem::rename(temp, path, ec);
}

std::optional<std::uint32_t> SimPc::fault(std::string_view operation, std::string_view target) {
  std::lock_guard lock(mutex_);
  Json& faults = load("faults");
  if (!faults.contains("active")) return std::nullopt;
  auto& active = faults["active"];
  for (auto it = active.begin(); it != active.end(); ++it) {
    if (it->value("operation", "") != operation) continue;
    auto wanted = ascii_lower(it->value("target", ""));
    // An empty or absent target matches every call, since every string contains the empty string.
    if (ascii_lower(target).find(wanted) == std::string::npos) continue;
    // Only the first matching entry counts, and an entry without "code" fails with 5.
    auto code = it->value("code", 5u);
    // A fault with "times" is a passing one: it hits that many calls, then is gone.
    if (it->contains("times")) {
      auto left = it->value("times", 1u);
      if (left <= 1)
        active.erase(it);
      else
        (*it)["times"] = left - 1;
      // Only passing faults change the section, so only they cause a save here.
      save("faults");
    }
    return code;
  }
  return std::nullopt;
}

bool SimPc::has_fault(std::string_view operation) {
  std::lock_guard lock(mutex_);
  const Json& faults = load("faults");
  auto active = faults.find("active");
  if (active == faults.end()) return false;
  // Ignores targets, so a fault aimed at one path still makes this true.
  return std::any_of(active->begin(), active->end(),
                     [&](const Json& f) { return f.value("operation", "") == operation; });
}

}  // namespace velocis::sim
