// The updater in memory: a check answers `latest`; each install reports the `progress` events
// in order, then ends as the next of `outcomes` says (successfully once they run out).
#pragma once

#include <deque>
#include <vector>

#include "app/updates.h"

namespace velocis::fakes {

class FakeUpdates final : public UpdateService {
 public:
  Json latest = {{"version", "0.5.0"}};
  std::vector<Json> progress = {{{"event", "Progress"}, {"chunk_length", 7}}};
  std::deque<Result<void>> outcomes;

  Result<Json> check(Platform&) override { return latest; }
  Result<void> install(Platform&, const std::function<void(const Json&)>& report) override {
    for (const auto& event : progress) report(event);
    if (outcomes.empty()) return {};
    auto outcome = outcomes.front();
    outcomes.pop_front();
    return outcome;
  }
};

}  // namespace velocis::fakes
