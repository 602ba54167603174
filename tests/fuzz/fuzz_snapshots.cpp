// snapshots.json: a store that loads saves and loads back to the same records and the same text;
// a damaged file is refused, named in the error and left as it was.
#include "engine/tweaks.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fakes/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = "C:\\Data\\snapshots.json";
  velocis::fakes::FakeFiles files;
  std::string original(fuzz_text(data, size));
  files.write_file(path, original);

  auto store = velocis::load_snapshot_store(files, path, nullptr, nullptr);
  if (!store) {
    FUZZ_CHECK(store.error().starts_with(path));  // the user repairs it by hand: the file is named
    // No library text leaks into it; a value of the file quoted back may say anything.
    FUZZ_CHECK(store.error().find("json.exception") == std::string::npos ||
               original.find("json.exception") != std::string::npos);
    FUZZ_CHECK(*files.read_file(path) == original);
    return 0;
  }
  FUZZ_CHECK(velocis::save_snapshots(*store).has_value());
  auto first_text = *files.read_file(path);
  auto again = velocis::load_snapshot_store(files, path, nullptr, nullptr);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->snapshots == store->snapshots);
  FUZZ_CHECK(velocis::save_snapshots(*again).has_value());
  FUZZ_CHECK(*files.read_file(path) == first_text);
  return 0;
}
