/*
 * Adapts the update flow to the UpdateService interface. Each call builds a fresh Updater from the
 * stored config and the given PC's seams. check runs check_for_page, and install runs
 * install_latest.
 */
#include "shell/updater/service.h"

namespace velocis {

namespace {

class FlowService final : public UpdateService {
 public:
  explicit FlowService(UpdaterConfig config) : config_(std::move(config)) {}

  Result<Json> check(Platform& pc) override { return check_for_page(updater(pc)); }

  Result<void> install(Platform& pc, const std::function<void(const Json&)>& progress) override {
    // Each UpdateProgress is turned into JSON before it reaches the caller's progress callback.
    return install_latest(updater(pc), [&](const UpdateProgress& report) { progress(to_json(report)); });
  }

 private:
  Updater updater(Platform& pc) const {
    // The PC's seam pointers are dereferenced here, so each one must be set on the Platform passed
    // in.
    return {config_, *pc.http, *pc.files, *pc.environment, *pc.launcher, *pc.update_files};
  }

  UpdaterConfig config_;
};

}  // namespace

std::unique_ptr<UpdateService> make_update_service(UpdaterConfig config) {
  return std::make_unique<FlowService>(std::move(config));
}

}  // namespace velocis
