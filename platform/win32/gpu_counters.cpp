// First cut: no counter yet; the live monitor brings PDH.
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

class Win32GpuCounters final : public GpuCounters {
 public:
  OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view) override { return os_fail(1); }
};

}  // namespace

std::unique_ptr<GpuCounters> make_gpu_counters() { return std::make_unique<Win32GpuCounters>(); }

}  // namespace velocis::win32
