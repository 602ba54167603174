#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/command_line.h"
#include "platform/sim/drive.h"
#include "platform/sim/sim.h"
#include "platform/sim/tools.h"

extern char** environ;

namespace velocis::sim {

namespace {

bool has_folder(std::string_view program) { return program.find_first_of("\\/:") != std::string_view::npos; }

// Both pipes drained together with poll, so neither can fill up and stall the child.
OsResult<RawRun> run_child(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return os_fail(win_code_of_errno(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return os_fail(win_code_of_errno(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  std::string program = executable.string();
  argv.push_back(program.data());
  std::vector<std::string> copies(args.begin(), args.end());
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return os_fail(win_code_of_errno(spawned));
  }
  RawRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.stdout_bytes, &run.stderr_bytes};
  int open_fds = 2;
  char buffer[16384];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  run.status = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 1u;
  return run;
}

// Bare names run the simulated Windows tools; every other bare name is not found, as on a
// PC without it. A full path runs a simulated tool of that file name, or else the real program
// that the sim drive holds at that path, as a child process.
class SimLauncher final : public ProcessLauncher {
 public:
  explicit SimLauncher(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  OsResult<RawRun> run_hidden(std::string_view program, std::string_view command_line) override {
    if (auto code = pc_->fault("launch.run", program)) return os_fail(*code);
    auto args = split_command_line(command_line);
    args.erase(args.begin());
    if (auto tool = find_tool(program)) return tool(*pc_, args);
    if (!has_folder(program)) return os_fail(win_error::file_not_found);
    auto host = TRY(host_path(pc_->drive_root(), program));
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return os_fail(win_error::file_not_found);
    if (access(host.c_str(), X_OK) != 0) return os_fail(win_error::access_denied);
    return run_child(host, args);
  }

  OsResult<void> start_detached(std::string_view program, std::string_view command_line) override {
    auto run = run_hidden(program, command_line);
    if (!run) return std::unexpected(run.error());
    return {};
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

std::unique_ptr<ProcessLauncher> make_launcher(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimLauncher>(std::move(pc));
}

}  // namespace velocis::sim
