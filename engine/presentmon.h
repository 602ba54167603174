#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/runner.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace velocis {

inline constexpr std::string_view presentmon_session = "VelocisFpsTest";
inline constexpr std::string_view no_frames_text =
    "No frames were recorded. Keep the game in front and playing during the test.";

// "presentmon.exe" beside the running executable.
Result<std::string> locate_presentmon(Environment& env, FileSystem& files);

// The twelve arguments of one timed capture; the length clamped to 5..300 seconds.
std::vector<std::string> presentmon_arguments(std::string_view process_name, std::string_view log_path,
                                              std::uint32_t seconds);

// Runs one capture of the named process and answers the frame times of its busiest swap chain
// (at least 10, milliseconds, capture order). Blocks for the whole capture.
Result<std::vector<float>> capture_frames(CommandRunner& runner, FileSystem& files, std::string_view presentmon,
                                          std::string_view process_name, std::string_view log_path,
                                          std::uint32_t seconds);

// The frame log's rules, in one pass over the text: header columns found by name, lines of
// the process only, frame times in (0, 1000), grouped by swap chain; the longest group.
Result<std::vector<float>> read_frame_log(std::string_view text, std::string_view process_name);

}  // namespace velocis
