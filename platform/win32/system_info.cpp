/*
 * Samples processor, memory and per-process load on Windows. Each sampler keeps its previous
 * readings, so a refresh turns the difference between two readings into a percentage. Its getters
 * return what the latest refresh stored. CPU and process percentages therefore stay zero until the
 * second refresh of that kind. The brand and the logical processor count are read once, when the
 * sampler is made.
 */
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cpuid.h>

#include <cstring>
#include <map>

#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// FILETIME splits a count of 100 ns intervals into two 32-bit halves, and the high half is shifted
// above the low one.
std::uint64_t ticks(FILETIME t) { return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

std::uint64_t now_ticks() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return ticks(t);
}

// The brand text Windows keeps for the first processor; the processor's own (CPUID) otherwise.
std::string processor_brand() {
  wchar_t text[256];
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"ProcessorNameString",
                   RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS)
    return narrow(text);
  // Extended leaves 0x80000002 to 0x80000004 each give 16 bytes of the brand, 48 in all. A
  // processor whose highest extended leaf is lower has no brand.
  unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
  if (highest < 0x80000004u) return {};
  // One byte more than the 48, left zero so the text always ends.
  char brand[49] = {};
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    unsigned int regs[4];
    __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
    std::memcpy(brand + leaf * 16, regs, 16);
  }
  return brand;
}

// Every relationship record, asked for with a buffer that grows while Windows says it is too small.
std::uint64_t count_physical_cores() {
  DWORD size = 0;
  // The first call has no buffer, so it must fail with ERROR_INSUFFICIENT_BUFFER and report the
  // size needed. Anything else gives 0.
  if (GetLogicalProcessorInformationEx(RelationAll, nullptr, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return 0;
  std::vector<std::uint64_t> buffer;  // 8-byte aligned records
  for (;;) {
    // Rounds the byte size up to whole 8-byte elements: 52 bytes become 7 elements.
    buffer.resize((size + 7) / 8);
    auto* records = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (GetLogicalProcessorInformationEx(RelationAll, records, &size)) break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  }
  std::uint64_t cores = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  // Records differ in size, and each one's Size leads to the next. The loop runs only while the
  // Relationship and Size fields lie within the bytes returned. A zero Size stops it instead of
  // looping on the same record.
  for (DWORD offset = 0; offset + sizeof(DWORD) * 2 <= size;) {
    const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(bytes + offset);
    if (record->Relationship == RelationProcessorCore) ++cores;
    if (record->Size == 0) break;
    offset += record->Size;
  }
  return cores;
}

class Win32Sampler final : public SystemSampler {
 public:
  Win32Sampler() : brand_(processor_brand()), logical_(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)) {}

  void refresh_cpu() override {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return;
    // Kernel time includes the idle time.
    std::uint64_t total = ticks(kernel) + ticks(user), idle_now = ticks(idle);
    if (have_cpu_) {
      // For example, if kernel plus user grew by 1000 ticks and idle by 250, usage is (1000 - 250)
      // * 100 / 1000 = 75%. Idle is capped at the time spent, so the result never drops below 0.
      std::uint64_t spent = total - total_, idled = idle_now - idle_;
      cpu_ =
          spent == 0 ? 0.0f : static_cast<float>(static_cast<double>(spent - std::min(idled, spent)) * 100.0 / spent);
    }
    total_ = total;
    idle_ = idle_now;
    have_cpu_ = true;
  }

  void refresh_memory() override {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return;
    total_memory_ = status.ullTotalPhys;
    available_memory_ = status.ullAvailPhys;
  }

  void refresh_processes() override {
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    std::uint64_t wall = now_ticks();
    std::uint64_t elapsed = wall - wall_;
    std::map<std::uint32_t, Times> seen;
    processes_.clear();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
      ProcessLoad load{entry.th32ProcessID, narrow(entry.szExeFile), 0, 0};
      // The share is of wall-clock time, not of one processor: 2 s of CPU over 1 s elapsed reads
      // 200%.
      if (auto times = read_process(load)) {
        auto before = times_.find(load.pid);
        // A pid reused by a new process starts from nothing.
        if (before != times_.end() && before->second.created == times->created && elapsed > 0 && wall_ != 0)
          load.cpu_pct = static_cast<float>(static_cast<double>(times->cpu - std::min(before->second.cpu, times->cpu)) *
                                            100.0 / static_cast<double>(elapsed));
        // Only processes whose times were read are remembered. Other pids drop out when times_ is
        // replaced.
        seen[load.pid] = *times;
      }
      processes_.push_back(std::move(load));
    }
    times_ = std::move(seen);
    wall_ = wall;
  }

  float cpu_usage_pct() override { return cpu_; }
  std::uint64_t total_memory() override { return total_memory_; }
  std::uint64_t available_memory() override { return available_memory_; }
  // Every logical processor is given the first processor's brand.
  std::vector<std::string> logical_processor_brands() override { return std::vector<std::string>(logical_, brand_); }
  std::uint64_t physical_cores() override { return count_physical_cores(); }
  std::vector<ProcessLoad> processes() override { return processes_; }

 private:
  struct Times {
    std::uint64_t created = 0;
    std::uint64_t cpu = 0;  // kernel + user, 100 ns
  };

  // Working set and CPU time where Windows lets the process be opened.
  static std::optional<Times> read_process(ProcessLoad& load) {
    if (load.pid == 0) return std::nullopt;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, load.pid));
    // A process that refuses the memory-reading right is opened again with the query right alone,
    // so its CPU times can still be read.
    if (!process) process = UniqueHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, load.pid));
    if (!process) return std::nullopt;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (K32GetProcessMemoryInfo(process.get(), &memory, sizeof memory)) load.working_set = memory.WorkingSetSize;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    return Times{ticks(created), ticks(kernel) + ticks(user)};
  }

  std::string brand_;
  std::size_t logical_;
  bool have_cpu_ = false;
  std::uint64_t total_ = 0, idle_ = 0;
  float cpu_ = 0;
  std::uint64_t total_memory_ = 0, available_memory_ = 0;
  std::uint64_t wall_ = 0;
  std::map<std::uint32_t, Times> times_;
  std::vector<ProcessLoad> processes_;
};

class Win32SystemInfo final : public SystemInfo {
 public:
  std::unique_ptr<SystemSampler> new_sampler() override { return std::make_unique<Win32Sampler>(); }
};

}  // namespace

std::unique_ptr<SystemInfo> make_system_info() { return std::make_unique<Win32SystemInfo>(); }

}  // namespace velocis::win32
