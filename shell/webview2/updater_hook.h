#pragma once

#include <functional>
#include <memory>

#include "engine/json.h"
#include "engine/result.h"

namespace velocis {

// Where the window calls the updater. `check` answers the available update as
// {"version", "notes", "pub_date"} or null when Velocis is up to date; `download_and_install`
// reports {"event": "Started", "contentLength": n|null}, {"event": "Progress", "chunkLength": n}
// and {"event": "Finished"} as the page's bridge reads them, then answers null (or exits the
// process to let the installer run). Either may answer from any thread.
class UpdaterHook {
 public:
  using Done = std::function<void(Result<Json>)>;
  using Progress = std::function<void(const Json& report)>;

  virtual ~UpdaterHook() = default;
  virtual void check(Done done) = 0;
  virtual void download_and_install(Progress progress, Done done) = 0;
};

// Stands in until the updater engine is built: every call fails with
// "the updater is not available yet".
std::unique_ptr<UpdaterHook> make_absent_updater();

}  // namespace velocis
