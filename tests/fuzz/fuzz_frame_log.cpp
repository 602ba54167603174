// The frame-log parser: never crashes, and what it keeps obeys its rules.
#include "engine/presentmon.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto frames = velocis::read_frame_log(fuzz_text(data, size), "game.exe");
  if (!frames) {
    FUZZ_CHECK(frames.error() == velocis::no_frames_text);
    return 0;
  }
  FUZZ_CHECK(frames->size() >= 10);
  for (float ms : *frames) FUZZ_CHECK(ms > 0.0f && ms < 1000.0f);
  return 0;
}
