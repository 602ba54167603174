#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.h"

namespace velocis {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> variable(std::string_view name) = 0;
  // The RoamingAppData known folder.
  virtual OsResult<std::string> roaming_app_data() = 0;
  virtual OsResult<std::string> temp_folder() = 0;
  virtual OsResult<std::string> executable_path() = 0;
  // Seconds since 1970-01-01 UTC (0 for a clock before it).
  virtual std::int64_t now() = 0;
};

}  // namespace velocis
