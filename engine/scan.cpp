/*
 * Gathers a snapshot of the machine. The CPU brand, thread and core counts, memory and process
 * count come from a SystemInfo sampler. The display adapter and the Windows product name come from
 * registry values, and the startup count from the Run values in both roots. The PC is then classed
 * from RAM and VRAM. A registry read that fails leaves its field empty or zero, never an error.
 */
#include "engine/scan.h"

#include <charconv>

#include "engine/registry.h"
#include "base/text.h"

namespace velocis {

namespace {

// Returns nullopt when the value is absent, fails to decode, is of a type the record cannot hold,
// or decodes to anything but Str.
std::optional<std::string> read_str(Registry& registry, Hive root, std::string_view path, std::string_view name) {
  auto raw = registry.query_value(root, path, name);
  if (!raw) return std::nullopt;
  auto decoded = decode_raw_value(*raw);
  if (!decoded || !*decoded) return std::nullopt;
  const std::string* text = (**decoded).str();
  if (text == nullptr) return std::nullopt;
  return *text;
}

// A 4- or 8-byte little-endian count; any other length counts as 0.
std::uint64_t little_endian(const std::vector<std::uint8_t>& data) {
  if (data.size() != 4 && data.size() != 8) return 0;
  std::uint64_t n = 0;
  // Bytes {0x00, 0x00, 0x00, 0x80} give 0x80000000, which is 2147483648.
  for (std::size_t i = 0; i < data.size(); ++i) n |= std::uint64_t{data[i]} << (8 * i);
  return n;
}

std::optional<std::uint32_t> parse_decimal(std::string_view text) {
  std::uint32_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Rejects empty text, overflow past uint32, and any trailing character: "22631" gives 22631,
  // while "22631 " gives nullopt.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // matched again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr std::tuple system_scan_fields{
    field("cpu", &SystemScan::cpu),
    field("cores", &SystemScan::cores),
    field("threads", &SystemScan::threads),
    field("ram_gb", &SystemScan::ram_gb),
    field("gpu_name", &SystemScan::gpu_name),
    field("vram_gb", &SystemScan::vram_gb),
    field("windows", &SystemScan::windows),
    field("startup_apps", &SystemScan::startup_apps),
    field("process_count", &SystemScan::process_count),
    field("class", &SystemScan::pc_class, enum_codec<PcClass>(pc_class_names)),
};

}  // namespace

Json to_json(const SystemScan& scan) { return write_record(scan, system_scan_fields); }

PcClass pc_class_of(float ram_gb, float vram_gb) {
  // With 16 GB RAM, 4 GB VRAM is Mid and 8 GB VRAM is High; 8 GB RAM is Low whatever the VRAM.
  if (ram_gb < 8.5f || vram_gb < 2.0f) return PcClass::Low;
  if (vram_gb >= 6.0f && ram_gb >= 15.5f) return PcClass::High;
  return PcClass::Mid;
}

DisplayAdapter choose_display_adapter(Registry& registry) {
  DisplayAdapter chosen;
  auto subkeys = registry.enum_subkeys(Hive::Hklm, display_class_key);
  if (!subkeys) return chosen;
  for (const auto& subkey : *subkeys) {
    auto path = std::string(display_class_key) + "\\" + subkey;
    auto name = read_str(registry, Hive::Hklm, path, "DriverDesc");
    if (!name) continue;
    std::uint64_t bytes = 0;
    // The 64-bit name is tried first, and the first value present decides; a length other than 4
    // or 8 then gives 0 without trying the other.
    for (auto value : {"HardwareInformation.qwMemorySize", "HardwareInformation.MemorySize"}) {
      auto raw = registry.query_value(Hive::Hklm, path, value);
      if (!raw) continue;
      bytes = little_endian(raw->data);
      break;
    }
    float memory = gib(bytes);
    // While no adapter with a known memory has been seen, each later one replaces the choice.
    if (chosen.vram_gb == 0 || memory > chosen.vram_gb) chosen = {*name, memory};
  }
  return chosen;
}

std::string windows_product_name(Registry& registry) {
  auto product = read_str(registry, Hive::Hklm, windows_version_key, "ProductName");
  if (!product) return {};
  auto build = read_str(registry, Hive::Hklm, windows_version_key, "CurrentBuildNumber");
  auto number = build ? parse_decimal(*build) : std::nullopt;
  // Windows 11 kept "Windows 10" in ProductName; the build number tells them apart.
  if (number && *number >= 22000) return replace_all(*product, "Windows 10 ", "Windows 11 ");
  return *product;
}

std::uint32_t count_run_entries(Registry& registry) {
  std::uint32_t count = 0;
  for (auto root : {Hive::Hkcu, Hive::Hklm})
    if (auto n = registry.count_values(root, run_key)) count += *n;
  return count;
}

SystemScan scan_system(SystemInfo& info, Registry& registry) {
  auto sampler = info.new_sampler();
  // Memory and processes are refreshed before total_memory and processes are read below.
  sampler->refresh_memory();
  sampler->refresh_processes();
  auto brands = sampler->logical_processor_brands();

  SystemScan scan;
  auto adapter = choose_display_adapter(registry);
  scan.gpu_name = adapter.name;
  scan.vram_gb = adapter.vram_gb;
  scan.cpu = brands.empty() ? std::string() : std::string(trim_unicode_whitespace(brands.front()));
  scan.cores = sampler->physical_cores();
  scan.windows = windows_product_name(registry);
  scan.startup_apps = count_run_entries(registry);
  // threads counts the brand entries, and cpu is the first of them, trimmed.
  scan.threads = brands.size();
  scan.ram_gb = gib(sampler->total_memory());
  scan.process_count = static_cast<std::uint32_t>(sampler->processes().size());
  scan.pc_class = pc_class_of(scan.ram_gb, scan.vram_gb);
  return scan;
}

}  // namespace velocis
