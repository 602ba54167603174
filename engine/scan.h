#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog.h"
#include "base/json.h"
#include "platform/raw_registry.h"
#include "platform/system_info.h"

namespace velocis {

// The PC's main specifications, read once; the result of `system_scan`.
struct SystemScan {
  std::string cpu;  // brand text, trimmed; empty when no processor is listed
  std::uint64_t cores = 0;
  std::uint64_t threads = 0;
  float ram_gb = 0;
  std::string gpu_name = "Unknown GPU";
  float vram_gb = 0;
  std::string windows;  // product name; empty when unreadable
  std::uint32_t startup_apps = 0;
  std::uint32_t process_count = 0;
  PcClass pc_class = PcClass::Low;  // "class" in JSON
};

Json to_json(const SystemScan& scan);

// Reads with a fresh sampler of its own; never fails (unreadable parts fall back).
SystemScan scan_system(SystemInfo& info, Registry& registry);

// Values in the current user's and the machine's Run keys (64-bit view), switched-off ones included.
std::uint32_t count_run_entries(Registry& registry);

PcClass pc_class_of(float ram_gb, float vram_gb);

struct DisplayAdapter {
  std::string name = "Unknown GPU";
  float vram_gb = 0;
};

// The adapter of the display class key with the most memory; the earlier of equals.
DisplayAdapter choose_display_adapter(Registry& registry);

// ProductName, with "Windows 10 " read as "Windows 11 " from build 22000 on.
std::string windows_product_name(Registry& registry);

inline constexpr std::string_view display_class_key =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";
inline constexpr std::string_view windows_version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr std::string_view run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Bytes to GiB / MiB, converted to a 32-bit float first.
inline float gib(std::uint64_t bytes) { return static_cast<float>(bytes) * 0x1p-30f; }
inline float mib(std::uint64_t bytes) { return static_cast<float>(bytes) * 0x1p-10f * 0x1p-10f; }

}  // namespace velocis
