// The restore-point list as PowerShell prints it: never crashes, newest first, and each point
// reads back from its own JSON.
#include "engine/restore.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fakes/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string output(fuzz_text(data, size));
  velocis::fakes::ScriptedRunner runner(
      [&](std::string_view, const std::vector<std::string>&) -> velocis::Result<velocis::RunOutput> {
        return velocis::RunOutput{output, "", 0};
      });
  auto points = velocis::list_restore_points(runner);
  if (!points) {
    FUZZ_CHECK(!points.error().empty());
    return 0;
  }
  for (std::size_t k = 0; k < points->size(); ++k) {
    if (k > 0) FUZZ_CHECK((*points)[k - 1].sequence_number >= (*points)[k].sequence_number);
    auto back = velocis::read_restore_point(velocis::to_json((*points)[k]));
    FUZZ_CHECK(back.has_value() && *back == (*points)[k]);
  }
  return 0;
}
