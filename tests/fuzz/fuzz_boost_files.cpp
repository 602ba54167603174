// boost-config.json and boost-state.json: whatever loads saves and loads back the same. The first
// input byte picks the file.
#include "engine/boost.h"
#include "base/paths.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fakes/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to pick the file with; the `data + 1` and `size - 1` below need at
  // least one byte.
  if (size == 0) return 0;
  const std::string dir = "C:\\Data";
  velocis::fakes::FakeFiles files;
  auto text = fuzz_text(data + 1, size - 1);
  // An even first byte tests the config file and an odd one the state file; the other bytes become
  // that file's text.
  if (data[0] % 2 == 0) {
    files.write_file(velocis::join_path(dir, velocis::boost_config_file), text);
    auto config = velocis::load_boost_config(files, dir);
    // Whatever was loaded must save, and loading the saved file again must give the same JSON.
    FUZZ_CHECK(velocis::save_boost_config(files, dir, config).has_value());
    auto again = velocis::load_boost_config(files, dir);
    FUZZ_CHECK(velocis::to_json(again) == velocis::to_json(config));
  } else {
    files.write_file(velocis::join_path(dir, velocis::boost_state_file), text);
    auto state = velocis::load_boost_state(files, dir);
    // The state is saved without a folder, and only the `.state` member of each load is compared.
    FUZZ_CHECK(velocis::save_boost_state(files, state).has_value());
    auto again = velocis::load_boost_state(files, dir);
    FUZZ_CHECK(velocis::to_json(again.state) == velocis::to_json(state.state));
  }
  return 0;
}
