#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velocis {

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::string quote_argument(std::string_view arg);
std::string build_command_line(std::string_view program, std::span<const std::string> args);
// The inverse: CommandLineToArgvW's rules. The first element is the program.
std::vector<std::string> split_command_line(std::string_view command_line);

}  // namespace velocis
