// Update files that tell whether the package they saved is still held; the folder and the
// files are the wrapped seam's (the simulated PC's or Windows').
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/update_files.h"

namespace velocis::fakes {

class WatchedUpdateFiles final : public UpdateFiles {
 public:
  explicit WatchedUpdateFiles(UpdateFiles& inner) : inner_(inner) {}

  bool holding() const { return *holding_; }

  Result<std::string> update_folder() override { return inner_.update_folder(); }
  OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes) override {
    // Wraps the inner held file to see when it is let go.
    struct Watched final : HeldFile {
      std::unique_ptr<HeldFile> inner;
      std::shared_ptr<bool> holding;
      ~Watched() override { *holding = false; }
    };
    auto inner = TRY(inner_.create_update_file(path, bytes));
    *holding_ = true;
    auto watched = std::make_unique<Watched>();
    watched->inner = std::move(inner);
    watched->holding = holding_;
    return watched;
  }

 private:
  UpdateFiles& inner_;
  std::shared_ptr<bool> holding_ = std::make_shared<bool>(false);
};

}  // namespace velocis::fakes
