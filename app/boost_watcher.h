#pragma once

#include <chrono>

#include "app/app_state.h"
#include "engine/boost.h"

namespace velocis {

// The seams a boost acts through, from the state.
BoostContext boost_context(AppState& state);

// One watcher pass; its event goes to the page as "boost-event" once the state is unlocked.
void run_boost_pass(AppState& state, bool& timer_on);

// Starts the watcher thread on the state; it stops when the state goes.
Result<void> start_boost_watcher(AppState& state, std::chrono::milliseconds period = boost_watch_period);

}  // namespace velocis
