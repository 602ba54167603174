#pragma once

#include <functional>
#include <memory>

#include "base/json.h"
#include "base/result.h"
#include "shell/updater/updater.h"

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

// A download report in the form the page's bridge reads (UpdateProgress in ui/src/bridge.ts).
Json page_update_report(const UpdateProgress& progress);

// The engine's updater behind the hook. Both calls run on a thread of the updater's own, never
// on the window's; a second install while one runs is refused. `installed` runs after a
// successful install has been answered: it ends the program so that the installer can
// replace it. A build without deployment values answers every call with the engine's
// "updates are not configured in this build" error.
std::unique_ptr<UpdaterHook> make_engine_updater(Updater updater, std::function<void()> installed);

}  // namespace velocis
