#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"

namespace velocis {

struct CounterItem {
  std::string name;          // instance name
  std::uint32_t status = 0;  // PDH status of the item; 0 is valid data
  double value = 0;
};

// One performance-counter query with one counter (PDH).
class CounterQuery {
 public:
  virtual ~CounterQuery() = default;
  virtual OsResult<void> collect() = 0;
  virtual OsResult<std::vector<CounterItem>> formatted_array() = 0;
};

class GpuCounters {
 public:
  virtual ~GpuCounters() = default;
  // Opens a query and adds the counter by its English path; closes the query when adding fails.
  virtual OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view english_path) = 0;
};

}  // namespace velocis
