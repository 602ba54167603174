/*
 * Builds every platform seam over one shared SimPc, so all of them see and change the same
 * simulated state. The HTTP client alone is not bound to it, and process hardening does nothing
 * here.
 */
#include "platform/sim/sim.h"

namespace velocis {

Result<Platform> open_platform(const PlatformOptions& options) {
  if (options.sim_dir.empty()) return fail("no folder given for the simulated PC");
  auto pc = TRY(sim::SimPc::open(options.sim_dir));
  Platform platform;
  platform.registry = sim::make_registry(pc);
  platform.files = sim::make_file_system(pc);
  platform.environment = sim::make_environment(pc);
  platform.launcher = sim::make_launcher(pc);
  platform.processes = sim::make_processes(pc);
  platform.system_info = sim::make_system_info(pc);
  platform.gpu = sim::make_gpu_counters(pc);
  platform.http = make_http_client();
  platform.update_files = sim::make_update_files(pc);
  platform.control = sim::make_control(pc);
  platform.host = pc;
  return platform;
}

Result<void> harden_process(MainThread) { return {}; }

}  // namespace velocis
