// Installed-game detection at scale, as the Game Boost screen asks for it on every visit: a
// simulated PC with three Steam libraries holding 300 games, each a realistic install tree
// (launcher, shipping build, crash reporter, redistributables, thousands of content files at
// several depths), plus Epic manifests. The baseline in the same run lists the executables of
// the same trees with `find`, as deep as detection looks: each game folder with -maxdepth 5
// (its own files and four folders below), which from the libraries' steamapps\common folders
// is -maxdepth 6.
//   VELOCIS_BENCH_GAMES (default 300), VELOCIS_BENCH_GAME_FILES (files per game, default 2000)
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include <benchmark/benchmark.h>

#include "bench/bench_table.h"
#include "engine/games.h"
#include "engine/registry.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace velocis;

namespace {

struct Setup {
  fs::path dir;
  Platform platform;
  std::vector<fs::path> commons;  // steamapps/common of each library, on the host
  std::size_t games = 0, files = 0, epic = 0;
};

void make_file(const fs::path& path, std::uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) std::perror("ftruncate");
  ::close(fd);
}

std::size_t setting(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// One game's folder: executables at several depths, the main one the largest and not always
// at the top, helpers the detection must pass over, and content folders up to six deep.
std::size_t make_game(const fs::path& root, std::size_t g, std::size_t content_files, std::mt19937& random) {
  std::string name = "Game" + std::to_string(g);
  std::size_t made = 0;
  auto file = [&](const fs::path& relative, std::uint64_t size) {
    auto path = root / relative;
    fs::create_directories(path.parent_path());
    make_file(path, size);
    ++made;
  };
  const char* main_dirs[] = {"", "Binaries/Win64", "Game/Bin/x64", "Engine/Game/Binaries/Win64"};
  file(fs::path(main_dirs[g % 4]) / (name + "-Win64-Shipping.exe"), 80'000'000 + random() % 1000);
  file(name + ".exe", 600'000);  // the launcher stub
  file("unins000.exe", 3'000'000);
  file("UnityCrashHandler64.exe", 1'500'000);
  file("_CommonRedist/vcredist/2022/VC_redist.x64.exe", 25'000'000);
  file("_CommonRedist/DirectX/Jun2010/DXSETUP.exe", 500'000);
  file("Engine/Binaries/Win64/CrashReportClient.exe", 20'000'000);
  file("EasyAntiCheat/EasyAntiCheat_EOS_Setup.exe", 90'000'000);
  file("Engine/Binaries/ThirdParty/Tools/Deep/x64/tool.exe", 1'000'000);  // deeper than detection looks
  for (int i = 0; i < 30; ++i) file(fs::path(main_dirs[g % 4]) / ("module" + std::to_string(i) + ".dll"), 2'000'000);
  // Content: folders of 25 files, two to six deep.
  for (std::size_t i = 0; made < content_files; ++i) {
    fs::path folder = "Content";
    for (std::size_t level = 0, n = i / 25; level < 1 + (i / 25) % 5; ++level, n /= 7)
      folder /= "d" + std::to_string(n % 7 + level * 10);
    for (int k = 0; k < 25 && made < content_files; ++k)
      file(folder / ("asset" + std::to_string(i * 25 + k) + ".pak"), 0);
  }
  return made;
}

Setup& setup() {
  static Setup s = [] {
    Setup s;
    std::random_device device;
    s.dir = fs::temp_directory_path() / ("velocis-bench-games-" + std::to_string(device()));
    s.platform = std::move(open_platform({s.dir.string()}).value());
    auto drive = s.dir / "drive";
    const std::size_t games = setting("VELOCIS_BENCH_GAMES", 300);
    const std::size_t per_game = setting("VELOCIS_BENCH_GAME_FILES", 2000);
    // Three libraries: Steam's own folder and two more, all in libraryfolders.vdf.
    struct Library {
      std::string windows;
      fs::path host;
    };
    std::vector<Library> libraries = {
        {R"(C:\Program Files (x86)\Steam)", drive / "C" / "Program Files (x86)" / "Steam"},
        {R"(D:\SteamLibrary)", drive / "D" / "SteamLibrary"},
        {R"(E:\Games\SteamLibrary)", drive / "E" / "Games" / "SteamLibrary"}};
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t l = 0; l < libraries.size(); ++l) {
      std::string escaped;
      for (char c : libraries[l].windows) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
      vdf += "\t\"" + std::to_string(l) + "\"\n\t{\n\t\t\"path\"\t\t\"" + escaped + "\"\n\t}\n";
      fs::create_directories(libraries[l].host / "steamapps" / "common");
      s.commons.push_back(libraries[l].host / "steamapps" / "common");
    }
    std::ofstream(libraries[0].host / "steamapps" / "libraryfolders.vdf") << vdf << "}\n";
    std::mt19937 random(7);
    for (std::size_t g = 0; g < games; ++g) {
      auto& library = libraries[g % libraries.size()];
      auto id = std::to_string(100000 + g);
      std::ofstream(library.host / "steamapps" / ("appmanifest_" + id + ".acf"))
          << "\"AppState\"\n{\n\t\"appid\"\t\t\"" << id << "\"\n\t\"name\"\t\t\"Game " << g
          << "\"\n\t\"installdir\"\t\t\"Game" << g << "\"\n\t\"StateFlags\"\t\t\"4\"\n}\n";
      s.files += make_game(library.host / "steamapps" / "common" / ("Game" + std::to_string(g)), g, per_game, random);
      ++s.games;
    }
    // Epic: manifests for 20 more games, their folders on C:.
    auto manifests = drive / "C" / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    fs::create_directories(manifests);
    for (int e = 0; e < 20; ++e) {
      auto name = "EpicGame" + std::to_string(e);
      fs::create_directories(drive / "C" / "Program Files" / "Epic Games" / name / "Binaries" / "Win64");
      make_file(drive / "C" / "Program Files" / "Epic Games" / name / "Binaries" / "Win64" / (name + ".exe"),
                50'000'000);
      std::ofstream(manifests / (name + ".item"))
          << "{\"DisplayName\": \"" << name << "\", \"InstallLocation\": \"C:\\\\Program Files\\\\Epic Games\\\\"
          << name << "\", \"LaunchExecutable\": \"Binaries/Win64/" << name << ".exe\"}";
      ++s.epic;
    }
    sync();  // written back before any timing
    return s;
  }();
  return s;
}

std::size_t detect() {
  auto& s = setup();
  SystemRegistryAccess registry(*s.platform.registry);
  return detect_installed_games(registry, *s.platform.files, *s.platform.environment).size();
}

void detect_games(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state)
    if (detect() < s.games + s.epic) state.SkipWithError("detection missed games");
}

// Detection with all its threads held on one processor: its cost apart from the others'.
void detect_games_one_processor(benchmark::State& state) {
  velocis::benchmarks::OneProcessor pinned;
  detect_games(state);
}

void find_exes(benchmark::State& state) {
  auto& s = setup();
  std::string command = "find";
  for (const auto& common : s.commons) command += " '" + common.string() + "'";
  command += " -maxdepth 6 -name '*.exe' >/dev/null";
  velocis::benchmarks::OneProcessor pinned;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}

void walk_benchmark(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(detect_games)->Apply(walk_benchmark);
BENCHMARK(detect_games_one_processor)->Apply(walk_benchmark);
BENCHMARK(find_exes)->Apply(walk_benchmark);

int main(int argc, char** argv) {
  velocis::benchmarks::initialize_interleaved(argc, argv);
  auto& s = setup();
  std::cout << "games: " << s.games << " Steam in 3 libraries, " << s.epic
            << " Epic; files in their folders: " << s.files << "; detected: " << detect() << "\n";
  velocis::benchmarks::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto line = [&](const char* name, const std::string& label, double goal) {
    if (reporter.has(name, "find_exes"))
      velocis::benchmarks::table_line(
          label + " (" + std::to_string(s.games) + " games, " + std::to_string(s.files) + " files)",
          "find -name '*.exe', same depth", reporter.ratio(name, "find_exes"), goal,
          velocis::benchmarks::ms_text(reporter.seconds[name]) + " vs " +
              velocis::benchmarks::ms_text(reporter.seconds["find_exes"]));
  };
  line("detect_games", "detect_games", 1.0);
  line("detect_games_one_processor", "detect_games on one processor", 0);
  std::error_code ec;
  fs::remove_all(s.dir, ec);
  benchmark::Shutdown();
  return 0;
}
