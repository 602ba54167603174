#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/sim/drive.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// The sim's held package: an open descriptor, closed when the installer has started.
class SimHeldFile final : public HeldFile {
 public:
  explicit SimHeldFile(int fd) : fd_(fd) {}
  ~SimHeldFile() override { close(fd_); }
  SimHeldFile(const SimHeldFile&) = delete;
  SimHeldFile& operator=(const SimHeldFile&) = delete;

 private:
  int fd_;
};

class SimUpdateFiles final : public UpdateFiles {
 public:
  explicit SimUpdateFiles(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  // As on Windows: an earlier file deleted, the new one created new (a link or file put in its
  // place in between is refused, not followed) and read back. The sim has no access control.
  OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes) override {
    if (auto code = pc_->fault("file.write", path)) return os_fail(*code);
    auto host = TRY(host_path(pc_->drive_root(), path));
    if (unlink(host.c_str()) != 0 && errno != ENOENT) return os_fail(win_code_of_errno(errno));
    int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return os_fail(errno == EEXIST ? win_error::file_exists : win_code_of_errno(errno));
    auto held = std::make_unique<SimHeldFile>(fd);
    for (std::string_view rest = bytes; !rest.empty();) {
      auto n = write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return os_fail(win_code_of_errno(errno));
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string back(bytes.size() + 1, '\0');
    auto n = pread(fd, back.data(), back.size(), 0);
    if (n != static_cast<ssize_t>(bytes.size()) || std::string_view(back.data(), bytes.size()) != bytes)
      return os_fail(win_error::invalid_data);
    return held;
  }

  // The simulated PC has no access control: the folder is only made, at the Windows path.
  Result<std::string> update_folder() override {
    const std::string folder = "C:\\ProgramData\\Velocis\\Updates";
    auto host = host_path(pc_->drive_root(), folder);
    std::error_code error;
    if (host) std::filesystem::create_directories(*host, error);
    if (!host || error) return fail("cannot create " + folder);
    return folder;
  }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<UpdateFiles> make_update_files(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimUpdateFiles>(std::move(pc));
}

}  // namespace velocis::sim
