// Soak of the boost watcher, for leaks and growth rather than speed: the watcher's own pass,
// run back to back without its 3 s wait, on a fresh simulated PC where a game starts and ends
// every ten passes (the boost closes Discord and OneDrive, its end starts them again) and a
// helper process comes and goes on every pass. Prints the heap in use (mallinfo2) at every
// tenth of the run and fails when the boosts seen differ from the games started.
//   watcher_soak_bench [passes]   (default 10000)
// For leaks and the heap over time run it under valgrind (memcheck or massif) or heaptrack;
// see docs/security.md. (Under valgrind mallinfo2 answers 0: its own allocator serves.)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include "app/boost_watcher.h"
#include "app/commands.h"
#include "app/setup.h"

using namespace velocis;

namespace {

class CountedEvents final : public EventSink {
 public:
  void emit(std::string_view, const Json& payload) override {
    std::lock_guard lock(mutex);
    ++(payload.value("type", "") == "Started" ? started : ended);
  }
  std::mutex mutex;
  std::size_t started = 0, ended = 0;
};

std::size_t heap_in_use() { return mallinfo2().uordblks; }

int soak_failed(const std::string& text) {
  std::fprintf(stderr, "watcher soak: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t passes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  if (passes == 0) return soak_failed("the number of passes must be a positive number");
  auto dir = std::filesystem::temp_directory_path() / ("velocis-soak-" + std::to_string(std::random_device{}()));
  std::size_t runs = 0;
  int status = 0;
  {
    auto platform = open_platform({(dir / "pc").string()});
    if (!platform) return soak_failed(platform.error());
    auto events = std::make_shared<CountedEvents>();
    auto made = setup(std::move(*platform), events);
    if (!made) return soak_failed(made.error());
    AppState& state = **made;
    state.boost_watcher.reset();  // the passes are driven here, back to back

    auto world = [&](std::string_view action, const Json& args) { return state.platform.control->act(action, args); };
    Json config = {{"enabled", true}, {"games", {"soakgame.exe"}}, {"close_apps", {"discord.exe", "onedrive.exe"}}};
    if (auto set = run_command(*find_command("boost_set"), state, {{"config", config}}); !set)
      return soak_failed(set.error());

    bool timer_on = false;
    std::optional<std::uint32_t> game, helper;
    std::printf("%10s %14s\n", "pass", "heap in use");
    for (std::size_t pass = 1; pass <= passes; ++pass) {
      if (pass % 10 == 1) {
        game = world("process_start", {{"name", "SoakGame.exe"}, {"exe", R"(C:\Games\Soak\SoakGame.exe)"}})
                   .value()["pid"]
                   .get<std::uint32_t>();
        ++runs;
      } else if (pass % 10 == 6 && game) {
        (void)world("process_end", {{"pid", *game}});
        game.reset();
      }
      if (helper) (void)world("process_end", {{"pid", *helper}});
      helper = world("process_start", {{"name", "helper-" + std::to_string(pass % 7) + ".exe"}, {"exe", nullptr}})
                   .value()["pid"]
                   .get<std::uint32_t>();
      run_boost_pass(state, timer_on);
      if (pass % (passes >= 10 ? passes / 10 : 1) == 0) std::printf("%10zu %14zu\n", pass, heap_in_use());
    }
    std::lock_guard lock(events->mutex);
    std::printf("passes %zu, games started %zu, boosts started %zu, ended %zu\n", passes, runs, events->started,
                events->ended);
    if (events->started != runs || events->ended + (game ? 1 : 0) != runs)
      status = soak_failed("a game run was missed");
  }
  std::filesystem::remove_all(dir);
  return status;
}
