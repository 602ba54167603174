/*
 * Measures the machine's load and turns it into a 0 to 100 score. measure_load takes four CPU
 * readings through the injected wait, then reads memory, processes and Run entries into a
 * LoadSample. score_of takes capped penalties off 100, and load_score pairs the sample with its
 * score.
 */
#include "engine/load_score.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/scan.h"

namespace velocis {

namespace {

constexpr std::tuple load_sample_fields{
    field("ram_used_pct", &LoadSample::ram_used_pct),
    field("process_count", &LoadSample::process_count),
    field("cpu_busy_pct", &LoadSample::cpu_busy_pct),
    field("startup_apps", &LoadSample::startup_apps),
};

constexpr std::tuple load_score_fields{
    field("sample", &LoadScore::sample, to_json_codec),
    field("score", &LoadScore::score),
};

}  // namespace

Json to_json(const LoadSample& sample) { return write_record(sample, load_sample_fields); }

Json to_json(const LoadScore& score) { return write_record(score, load_score_fields); }

void sleep_wait(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

LoadSample measure_load(SystemInfo& info, Registry& registry, const Wait& wait) {
  auto sampler = info.new_sampler();
  // The first refresh gives the sampler a baseline, so each reading after a wait covers the
  // interval since the previous refresh.
  sampler->refresh_cpu();  // the starting point only
  float sum = 0;
  for (int i = 0; i < cpu_readings; ++i) {
    wait(cpu_reading_interval);
    sampler->refresh_cpu();
    sum += sampler->cpu_usage_pct();
  }
  sampler->refresh_memory();
  auto total = sampler->total_memory();
  // Clamping available to total keeps total - available from going below zero.
  auto available = std::min(sampler->available_memory(), total);
  sampler->refresh_processes();

  LoadSample sample;
  sample.process_count = static_cast<std::uint32_t>(sampler->processes().size());
  sample.startup_apps = count_run_entries(registry);
  // 0.25 is one over cpu_readings (4), so the summed readings become their mean.
  sample.cpu_busy_pct = sum * 0.25f;
  // With a total of 0, available is clamped to 0 as well, so the used share comes out as 0 %
  // instead of a division by zero.
  float divisor = total == 0 ? 1.0f : static_cast<float>(total);
  sample.ram_used_pct = static_cast<float>(total - available) / divisor * 100.0f;
  return sample;
}

std::uint8_t score_of(const LoadSample& sample) {
  // The caps add up to 100. Example: 70 % RAM costs 24, 150 processes cost 17.5, 30 % CPU costs 9
  // and 6 startup apps cost 9, which leaves 40.5 and rounds to 41.
  float memory = std::min(std::fmax(sample.ram_used_pct - 40.0f, 0.0f) * 0.8f, 40.0f);
  float processes = std::min(std::fmax(static_cast<float>(sample.process_count) - 80.0f, 0.0f) * 0.25f, 25.0f);
  float cpu = std::min(std::fmax(sample.cpu_busy_pct, 0.0f) * 0.3f, 20.0f);
  float startup = std::min(static_cast<float>(sample.startup_apps) * 1.5f, 15.0f);
  float score = 100.0f - memory - processes - cpu - startup;
  score = std::clamp(score, 0.0f, 100.0f);
  return static_cast<std::uint8_t>(std::round(score));  // halves away from zero
}

LoadScore load_score(SystemInfo& info, Registry& registry, const Wait& wait) {
  LoadScore result;
  result.sample = measure_load(info, registry, wait);
  result.score = score_of(result.sample);
  return result;
}

}  // namespace velocis
