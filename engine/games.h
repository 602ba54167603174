#pragma once

// Game detection reads launcher records and folder listings only. A Steam library's steamapps
// and each install are opened below the library without passing a link, and an installdir with
// a dots-only part, a root or a colon is passed over.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/registry.h"
#include "engine/walk_queue.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace velocis {

struct GameInfo {
  std::string name;
  std::string exe;       // lower-case file name of the main executable
  std::string launcher;  // "Steam", "Epic", "Riot" or "Roblox"
  std::string install_dir;
  friend bool operator==(const GameInfo&, const GameInfo&) = default;
};

Json to_json(const GameInfo& game);

// Substrings of lower-case file names that are never a game's main executable.
inline constexpr std::array<std::string_view, 19> exe_exclusion_words = {
    "unins",      "setup",  "crash",         "redist",   "vcredist",   "dxsetup", "uninstall",
    "updater",    "report", "easyanticheat", "battleye", "be_service", "dotnet",  "directx",
    "cefprocess", "helper", "installer",     "prereq",   "ue4prereq"};

inline constexpr unsigned game_exe_depth = 4;

// The quoted strings of a Valve key-value text, in order; nesting is not tracked.
std::vector<std::string> vdf_tokens(std::string_view text);
// Every token that follows a token equal to `key` (ASCII case ignored).
std::vector<std::string> vdf_values(std::span<const std::string> tokens, std::string_view key);

struct ExeChoice {
  std::string name;  // lower case, no folder
  std::uint64_t size = 0;
  friend bool operator==(const ExeChoice&, const ExeChoice&) = default;
};

// The largest executable that is not a helper, up to `depth` folders below; links are never
// followed; on equal sizes the first listed wins (first in a walk in listing order, however
// many threads walk).
std::optional<ExeChoice> choose_game_exe(FileSystem& files, std::string_view folder, unsigned depth,
                                         unsigned threads = walk_threads());
// The same for each of several installs, in their order, walked by one set of threads: a pool
// per install cost more in starting threads than a small install's walk.
std::vector<std::optional<ExeChoice>> choose_game_exes(FileSystem& files, std::span<const std::string> folders,
                                                       unsigned depth, unsigned threads = walk_threads());

// Steam, Epic, Riot and Roblox, sorted by lower-cased name; never fails.
std::vector<GameInfo> detect_installed_games(RegistryAccess& registry, FileSystem& files, Environment& env);

// The four sources on their own, in detection order.
std::vector<GameInfo> steam_games(RegistryAccess& registry, FileSystem& files);
std::vector<GameInfo> epic_games(FileSystem& files, Environment& env);
std::vector<GameInfo> riot_games(FileSystem& files, Environment& env);
std::vector<GameInfo> roblox_games(FileSystem& files, Environment& env);

// Stable sort by lower-cased name, then adjacent entries with the same exe dropped.
std::vector<GameInfo> merge_games(std::vector<GameInfo> games);

}  // namespace velocis
