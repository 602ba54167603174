#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/gpu_counters.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "platform/process_table.h"
#include "platform/raw_registry.h"
#include "platform/system_info.h"
#include "platform/update_files.h"

namespace velocis {

// Acts as the world does on the simulated PC (start a process, refuse a write, ...), for tests
// and demos. Absent on Windows.
class SimControl {
 public:
  virtual ~SimControl() = default;
  virtual Result<Json> act(std::string_view action, const Json& args) = 0;
};

// Every seam of one PC. The engine sees the PC only through these.
struct Platform {
  std::unique_ptr<Registry> registry;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<Environment> environment;
  std::unique_ptr<ProcessLauncher> launcher;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<SystemInfo> system_info;
  std::unique_ptr<GpuCounters> gpu;
  std::unique_ptr<HttpClient> http;           // the updater's only way out
  std::unique_ptr<UpdateFiles> update_files;  // the updater's only
  std::unique_ptr<SimControl> control;        // sim only
  std::shared_ptr<void> host;                 // keeps the platform's shared state alive
};

struct PlatformOptions {
  std::string sim_dir;  // the simulated PC's folder (sim only)
};

Result<Platform> open_platform(const PlatformOptions& options);

// What the main thread does for the rest of the process: runs a window, or serves.
enum class MainThread { Window, Server };
// The defences of the whole process, set first thing on its main thread. Windows: DLLs load from
// the system folder and the program's own only, the redirection guard is on where Windows has
// it, and COM (a single-threaded apartment for a window's thread, else the multithreaded one)
// accepts no custom marshalling, before any other COM call. The simulated PC: nothing.
Result<void> harden_process(MainThread main_thread);

}  // namespace velocis
