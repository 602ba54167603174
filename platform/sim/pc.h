#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/result.h"

namespace velocis::sim {

// The simulated Windows PC: named sections of state (registry, processes, power, ...), each
// kept as <dir>/state/<section>.json and saved after every change, plus <dir>/drive/<letter>/,
// a real folder tree standing for the PC's drives. An empty folder is filled from the
// embedded default profile (platform/sim/profile/).
class SimPc {
 public:
  static Result<std::shared_ptr<SimPc>> open(const std::filesystem::path& dir);

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path drive_root() const { return dir_ / "drive"; }

  template <class F>
  auto read(std::string_view section, F&& f) {
    std::lock_guard lock(mutex_);
    return f(std::as_const(load(section)));
  }

  // Runs f on the section and saves it afterwards.
  template <class F>
  auto change(std::string_view section, F&& f) {
    std::lock_guard lock(mutex_);
    Json& state = load(section);
    if constexpr (std::is_void_v<decltype(f(state))>) {
      f(state);
      save(section);
    } else {
      auto result = f(state);
      save(section);
      return result;
    }
  }

  // The error code that the control surface made this operation fail with, if any.
  // Operations are named "<seam>.<verb>" (registry.set, file.write, ...); the target is the
  // path or name the operation acts on, matched by substring, ASCII case ignored.
  std::optional<std::uint32_t> fault(std::string_view operation, std::string_view target);
  // Whether any fault is set for this operation: a listing asks once, not once per entry.
  bool has_fault(std::string_view operation);

 private:
  explicit SimPc(std::filesystem::path dir) : dir_(std::move(dir)) {}
  Result<void> fill_if_new();
  Json& load(std::string_view section);
  void save(std::string_view section);

  std::filesystem::path dir_;
  std::recursive_mutex mutex_;  // seams ask fault() while changing a section
  std::map<std::string, Json, std::less<>> sections_;
};

// The default profile's initial state of a section (an empty object when it has none).
Json profile_section(std::string_view section);

// Fills the drive of a new simulated PC in dir with only these parts of the default profile
// (drive-<part>.json each); SimPc::open then leaves the drive as it is. For tests, which each
// open a fresh PC and most of which look at none of its larger trees.
Result<void> fill_drive_parts(const std::filesystem::path& dir, std::span<const std::string_view> parts);

}  // namespace velocis::sim
