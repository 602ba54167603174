#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "base/json.h"
#include "platform/raw_registry.h"
#include "platform/system_info.h"

namespace velocis {

// The four quantities the load score is made of.
struct LoadSample {
  float ram_used_pct = 0;
  std::uint32_t process_count = 0;
  float cpu_busy_pct = 0;  // average over the measuring window
  std::uint32_t startup_apps = 0;
};

struct LoadScore {
  LoadSample sample;
  std::uint8_t score = 0;  // 0 to 100
};

Json to_json(const LoadSample& sample);
Json to_json(const LoadScore& score);

// How the measurement waits between CPU readings; tests pass one that does not sleep.
using Wait = std::function<void(std::chrono::milliseconds)>;
void sleep_wait(std::chrono::milliseconds duration);

inline constexpr int cpu_readings = 4;
inline constexpr std::chrono::milliseconds cpu_reading_interval{500};

// Four CPU readings 500 ms apart with a fresh sampler (2 seconds), then memory, processes and
// Run entries.
LoadSample measure_load(SystemInfo& info, Registry& registry, const Wait& wait = sleep_wait);

// 100 minus the capped penalties, in 32-bit floats, clamped and rounded half away from zero.
std::uint8_t score_of(const LoadSample& sample);

LoadScore load_score(SystemInfo& info, Registry& registry, const Wait& wait = sleep_wait);

}  // namespace velocis
