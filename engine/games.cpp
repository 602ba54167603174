#include "engine/games.h"

#include <algorithm>

#include "base/paths.h"
#include "engine/store.h"
#include "engine/walk_queue.h"
#include "base/text.h"

namespace velocis {

namespace {

bool is_game_exe(std::string_view lower_name) {
  if (!lower_name.ends_with(".exe")) return false;
  return std::none_of(exe_exclusion_words.begin(), exe_exclusion_words.end(),
                      [&](auto word) { return lower_name.find(word) != std::string_view::npos; });
}

std::optional<std::string> read_text(FileSystem& files, std::string_view path) {
  auto text = read_text_file(files, path);
  if (!text || !*text) return std::nullopt;
  return std::move(**text);
}

bool exists(FileSystem& files, std::string_view path) { return files.attributes(path).has_value(); }

std::optional<std::string> first_value(std::span<const std::string> tokens, std::string_view key) {
  auto values = vdf_values(tokens, key);
  if (values.empty()) return std::nullopt;
  return values.front();
}

bool is_steam_tool(std::string_view name) {
  return name.starts_with("Steamworks") || name.starts_with("Proton") ||
         name.find("Redistributable") != std::string_view::npos;
}

// What Windows takes as the file name of a path: its last component.
std::string_view last_component(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  auto name = file_name(path);
  if (name == "." || name == "..") return {};
  return name;
}

// An installdir names a folder below steamapps\common: a part of only dots (Windows takes ".."
// as the parent and drops trailing dots) would climb out, a rooted or drive-relative name
// leave, and the manifest is the user's to write.
bool below_common(std::string_view installdir) {
  if (installdir.empty() || installdir.front() == '\\' || installdir.front() == '/' ||
      installdir.find(':') != std::string_view::npos)
    return false;
  auto parts = path_components(installdir);
  return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](std::string_view part) {
    return part.find_first_not_of('.') == std::string_view::npos;
  });
}

bool has_item_extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "item";
}

constexpr std::tuple game_info_fields{
    field("name", &GameInfo::name),
    field("exe", &GameInfo::exe),
    field("launcher", &GameInfo::launcher),
    field("install_dir", &GameInfo::install_dir),
};

}  // namespace

Json to_json(const GameInfo& game) { return write_record(game, game_info_fields); }

std::vector<std::string> vdf_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::optional<std::string> open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!open) {
      if (c == '"') open.emplace();
      continue;
    }
    if (c == '\\') {
      if (i + 1 < text.size()) *open += text[++i];  // taken literally; a final backslash is dropped
    } else if (c == '"') {
      tokens.push_back(std::move(*open));
      open.reset();
    } else {
      *open += c;
    }
  }
  if (open) tokens.push_back(std::move(*open));
  return tokens;
}

std::vector<std::string> vdf_values(std::span<const std::string> tokens, std::string_view key) {
  std::vector<std::string> values;
  for (std::size_t k = 0; k + 1 < tokens.size(); ++k)
    if (ascii_iequals(tokens[k], key)) values.push_back(tokens[k + 1]);
  return values;
}

namespace {

// A folder of an install to look through, and where it stands in the single-thread walk's
// order: the index of each entry on the way in its folder's listing.
struct ExeFolder {
  std::string path;
  unsigned depth = 0;
  std::vector<std::uint32_t> place;
  std::size_t install = 0;  // which of the installs walked together
};

struct ExeFound {
  ExeChoice choice;
  std::vector<std::uint32_t> place;
};

// The larger wins; on equal sizes the one met first by a walk in listing order.
void keep_better(std::optional<ExeFound>& kept, ExeFound found) {
  if (!kept || found.choice.size > kept->choice.size ||
      (found.choice.size == kept->choice.size && found.place < kept->place))
    kept = std::move(found);
}

// Decides by name from a listing of kinds alone; only an executable that may be the game's is
// asked for its size. Links are neither followed nor looked into.
void look_for_exe(FileSystem& files, ExeFolder folder, std::vector<std::optional<ExeFound>>& kept_per_install,
                  WalkQueue<ExeFolder>& queue) {
  auto& kept = kept_per_install[folder.install];
  auto entries = files.list_kinds(folder.path);
  if (!entries) return;
  for (std::uint32_t i = 0; i < entries->size(); ++i) {
    const auto& entry = (*entries)[i];
    auto place_of_entry = [&] {
      auto place = folder.place;
      place.push_back(i);
      return place;
    };
    if (entry.attributes.directory && !entry.attributes.reparse_point) {
      if (folder.depth == 0) continue;
      ExeFolder sub{join_path(folder.path, entry.name), folder.depth - 1, place_of_entry(), folder.install};
      if (!queue.share(sub)) look_for_exe(files, std::move(sub), kept_per_install, queue);
      continue;
    }
    if (entry.attributes.directory) continue;  // a linked folder is never followed
    // Most files of an install are no executable: their names are not lowered at all. Bytes
    // of other characters are never ASCII, so the raw name's end decides.
    if (entry.name.size() < 4 || !ascii_iequals(std::string_view(entry.name).substr(entry.name.size() - 4), ".exe"))
      continue;
    auto name = unicode_lower(decode_utf8_lossy(entry.name));
    if (!is_game_exe(name)) continue;
    auto attributes = files.attributes(join_path(folder.path, entry.name));  // gone meanwhile: passed over
    if (!attributes || attributes->directory) continue;
    keep_better(kept, ExeFound{ExeChoice{std::move(name), attributes->size}, place_of_entry()});
  }
}

}  // namespace

std::vector<std::optional<ExeChoice>> choose_game_exes(FileSystem& files, std::span<const std::string> folders,
                                                       unsigned depth, unsigned threads) {
  // What each thread found, per install; merged per install afterwards.
  std::vector<std::vector<std::optional<ExeFound>>> kept(std::max(threads, 1u),
                                                         std::vector<std::optional<ExeFound>>(folders.size()));
  std::vector<ExeFolder> firsts;
  for (std::size_t i = 0; i < folders.size(); ++i) firsts.push_back(ExeFolder{folders[i], depth, {}, i});
  WalkQueue<ExeFolder> queue(static_cast<unsigned>(kept.size()));
  queue.run(std::move(firsts), [&](unsigned worker, ExeFolder sub, WalkQueue<ExeFolder>& shared) {
    look_for_exe(files, std::move(sub), kept[worker], shared);
  });
  std::vector<std::optional<ExeChoice>> chosen(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::optional<ExeFound> best;
    for (auto& found : kept)
      if (found[i]) keep_better(best, std::move(*found[i]));
    if (best) chosen[i] = std::move(best->choice);
  }
  return chosen;
}

std::optional<ExeChoice> choose_game_exe(FileSystem& files, std::string_view folder, unsigned depth, unsigned threads) {
  const std::string folders[] = {std::string(folder)};
  return std::move(choose_game_exes(files, folders, depth, threads).front());
}

std::vector<GameInfo> steam_games(RegistryAccess& registry, FileSystem& files) {
  std::vector<GameInfo> found;  // each listed install; exe not chosen yet
  auto value = registry.read_value(Hive::Hkcu, "Software\\Valve\\Steam", "SteamPath");
  if (!value || value->str() == nullptr) return found;
  std::string steam = *value->str();
  std::replace(steam.begin(), steam.end(), '/', '\\');

  std::vector<std::string> libraries{steam};
  if (auto text = read_text(files, join_path(steam, "steamapps\\libraryfolders.vdf"))) {
    auto tokens = vdf_tokens(*text);
    for (auto& path : vdf_values(tokens, "path"))
      if (std::none_of(libraries.begin(), libraries.end(), [&](const auto& known) { return same_path(known, path); }))
        libraries.push_back(std::move(path));
  }

  // Libraries, manifests and installs are the user's to make: each folder is opened without
  // passing a link, so that only folders below the library are ever listed.
  for (const auto& library : libraries) {
    auto steamapps = join_path(library, "steamapps");
    auto opened = files.open_folder(library, "steamapps");
    if (!opened) continue;
    auto entries = (*opened)->list();
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const auto& file = entry.name;
      if (entry.attributes.reparse_point) continue;
      if (file.size() <= 11 || !file.starts_with("appmanifest_") || !file.ends_with(".acf")) continue;
      auto text = read_text(files, join_path(steamapps, file));
      if (!text) continue;
      auto tokens = vdf_tokens(*text);
      auto name = first_value(tokens, "name");
      auto installdir = first_value(tokens, "installdir");
      if (!name || !installdir || is_steam_tool(*name) || !below_common(*installdir)) continue;
      if (!files.open_folder(library, join_path("steamapps\\common", *installdir))) continue;
      found.push_back({*name, "", "Steam", join_path(join_path(steamapps, "common"), *installdir)});
    }
  }
  // Every install's tree at once, then only those with a game's executable.
  std::vector<std::string> folders;
  for (const auto& game : found) folders.push_back(game.install_dir);
  auto exes = choose_game_exes(files, folders, game_exe_depth);
  std::vector<GameInfo> games;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (exes[i]) {
      found[i].exe = std::move(exes[i]->name);
      games.push_back(std::move(found[i]));
    }
  return games;
}

std::vector<GameInfo> epic_games(FileSystem& files, Environment& env) {
  std::vector<GameInfo> games;
  auto program_data = env.variable("ProgramData");
  if (!program_data) return games;
  auto manifests = join_path(*program_data, "Epic\\EpicGamesLauncher\\Data\\Manifests");
  auto entries = files.list(manifests);
  if (!entries) return games;
  for (const auto& entry : *entries) {
    if (!has_item_extension(entry.name)) continue;
    auto text = read_text(files, join_path(manifests, entry.name));
    if (!text) continue;
    auto json = parse_json(*text);
    if (!json || !json->is_object()) continue;
    auto member = [&](std::string_view key) -> const std::string* {
      auto it = json->find(key);
      return it != json->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    auto* name = member("DisplayName");
    auto* launch = member("LaunchExecutable");
    auto* location = member("InstallLocation");
    if (!name || !launch || !location) continue;
    auto exe = unicode_lower(last_component(*launch));
    if (exe.empty() || !exists(files, *location)) continue;
    games.push_back({*name, exe, "Epic", *location});
  }
  return games;
}

std::vector<GameInfo> riot_games(FileSystem& files, Environment& env) {
  struct Title {
    std::string_view folder, name, exe;
  };
  constexpr Title titles[] = {{"VALORANT", "VALORANT", "valorant-win64-shipping.exe"},
                              {"League of Legends", "League of Legends", "league of legends.exe"}};
  auto drive = env.variable("SystemDrive");
  if (!drive || !is_valid_utf8(*drive)) drive = "C:";
  auto root = join_path(*drive + "\\", "Riot Games");
  std::vector<GameInfo> games;
  for (const auto& title : titles) {
    auto folder = join_path(root, title.folder);
    if (exists(files, folder)) games.push_back({std::string(title.name), std::string(title.exe), "Riot", folder});
  }
  return games;
}

std::vector<GameInfo> roblox_games(FileSystem& files, Environment& env) {
  auto local = env.desktop_user_folder(KnownFolder::LocalAppData);
  if (!local) return {};
  auto folder = join_path(*local, "Roblox\\Versions");
  if (!exists(files, folder)) return {};
  return {{"Roblox", "robloxplayerbeta.exe", "Roblox", folder}};
}

std::vector<GameInfo> merge_games(std::vector<GameInfo> games) {
  std::vector<std::pair<std::string, GameInfo>> keyed;
  for (auto& game : games) keyed.emplace_back(unicode_lower(game.name), std::move(game));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GameInfo> merged;
  for (auto& [key, game] : keyed)
    if (merged.empty() || merged.back().exe != game.exe) merged.push_back(std::move(game));
  return merged;
}

std::vector<GameInfo> detect_installed_games(RegistryAccess& registry, FileSystem& files, Environment& env) {
  auto games = steam_games(registry, files);
  for (auto* source : {&epic_games, &riot_games, &roblox_games}) {
    auto more = (*source)(files, env);
    games.insert(games.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return merge_games(std::move(games));
}

}  // namespace velocis
