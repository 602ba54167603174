// fps-results.json: the history that loads saves and loads back the same, record for record.
#include "engine/fps.h"
#include "base/paths.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fakes/files.h"

namespace {
// Each record is turned into JSON so that two histories compare field by field, not only by their
// count.
velocis::Json as_json(const std::vector<velocis::FpsRecord>& history) {
  velocis::Json list = velocis::Json::array();
  for (const auto& record : history) list.push_back(velocis::to_json(record));
  return list;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = "C:\\Data";
  velocis::fakes::FakeFiles files;
  files.write_file(velocis::join_path(dir, velocis::fps_history_file), fuzz_text(data, size));
  auto history = velocis::load_fps_history(files, dir);
  // A load never keeps more than `FPS_HISTORY_LIMIT` records, whatever the file holds.
  FUZZ_CHECK(history.size() <= velocis::FPS_HISTORY_LIMIT);
  FUZZ_CHECK(velocis::save_fps_history(files, dir, history).has_value());
  auto again = velocis::load_fps_history(files, dir);
  // The second load must neither drop nor add records.
  FUZZ_CHECK(again.size() == history.size());
  FUZZ_CHECK(as_json(again) == as_json(history));
  return 0;
}
