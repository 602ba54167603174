#pragma once

#include <functional>

#include "base/json.h"
#include "base/result.h"
#include "platform/platform.h"

namespace velocis {

// The self-updater as the commands reach it. The shell plugs it in at setup (the updater's
// library, with its crypto, is linked by the shells only); it works through the PC's seams,
// the HTTP client among them.
class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // null when this program is up to date, else {"version", "notes", "pub_date"}.
  virtual Result<Json> check(Platform& pc) = 0;
  // Checks again, then downloads, verifies and starts the installer, handing on each download
  // report ({"event": "Started", "content_length": n|null}, {"event": "Progress",
  // "chunk_length": n}, {"event": "Finished"}).
  virtual Result<void> install(Platform& pc, const std::function<void(const Json& report)>& progress) = 0;
};

}  // namespace velocis
