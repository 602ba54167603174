/*
 * Reads Windows performance counters through PDH. Win32GpuCounters opens a query with one counter
 * named by its English path and hands both to a PdhQuery, which owns the query handle. Callers
 * call collect to take a sample, then formatted_array to read every instance of the counter as a
 * name, a status and a double. The counter handle belongs to the query, so it stays usable only
 * while that PdhQuery holds the query.
 */
#include <windows.h>
#include <pdh.h>

#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

void close_query(PDH_HQUERY query) { PdhCloseQuery(query); }
PDH_HQUERY no_query() { return nullptr; }
using UniqueQuery = Owned<PDH_HQUERY, close_query, no_query>;

std::unexpected<OsError> pdh_fail(PDH_STATUS status) { return os_fail(static_cast<std::uint32_t>(status)); }

class PdhQuery final : public CounterQuery {
 public:
  PdhQuery(UniqueQuery query, PDH_HCOUNTER counter) : query_(std::move(query)), counter_(counter) {}

  OsResult<void> collect() override {
    if (auto status = PdhCollectQueryData(query_.get()); status != ERROR_SUCCESS) return pdh_fail(status);
    return {};
  }

  // First the size, then the items; an empty answer means no instances.
  OsResult<std::vector<CounterItem>> formatted_array() override {
    DWORD size = 0, count = 0;
    // The first call passes no buffer and only learns the byte size. Its status is ignored, and a
    // size of zero is taken as no instances.
    PdhGetFormattedCounterArrayW(counter_, PDH_FMT_DOUBLE, &size, &count, nullptr);
    if (size == 0) return std::vector<CounterItem>{};
    // Rounds the byte size up to whole 8-byte words so the item array, which holds doubles, is
    // aligned; for example, 100 bytes gives 13 words, or 104 bytes.
    std::vector<std::uint64_t> buffer((size + 7) / 8);
    auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
    if (auto status = PdhGetFormattedCounterArrayW(counter_, PDH_FMT_DOUBLE, &size, &count, items);
        status != ERROR_SUCCESS)
      return pdh_fail(status);
    std::vector<CounterItem> out;
    out.reserve(count);
    for (DWORD i = 0; i < count; ++i)
      out.push_back({items[i].szName ? narrow(items[i].szName) : std::string(),
                     static_cast<std::uint32_t>(items[i].FmtValue.CStatus), items[i].FmtValue.doubleValue});
    return out;
  }

 private:
  UniqueQuery query_;
  PDH_HCOUNTER counter_;
};

class Win32GpuCounters final : public GpuCounters {
 public:
  OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view english_path) override {
    UniqueQuery query;
    if (auto status = PdhOpenQueryW(nullptr, 0, query.out()); status != ERROR_SUCCESS) return pdh_fail(status);
    PDH_HCOUNTER counter = nullptr;
    // The query closes with its owner when the counter cannot be added.
    if (auto status = PdhAddEnglishCounterW(query.get(), wide(english_path).c_str(), 0, &counter);
        status != ERROR_SUCCESS)
      return pdh_fail(status);
    return std::unique_ptr<CounterQuery>(std::make_unique<PdhQuery>(std::move(query), counter));
  }
};

}  // namespace

std::unique_ptr<GpuCounters> make_gpu_counters() { return std::make_unique<Win32GpuCounters>(); }

}  // namespace velocis::win32
