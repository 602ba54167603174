#pragma once

#include <memory>

#include "app/updates.h"
#include "shell/updater/updater.h"

namespace velocis {

// The update flow behind the update_check and update_install commands, over `config` and the
// PC's seams. A build without deployment values answers both with the flow's "updates are
// not configured in this build" error.
std::unique_ptr<UpdateService> make_update_service(UpdaterConfig config);

}  // namespace velocis
