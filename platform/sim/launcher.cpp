#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/drive.h"
#include "platform/sim/process_tools.h"
#include "platform/sim/sim.h"
#include "platform/sim/tools.h"

namespace velocis::sim {

namespace {

// The simulated PC's system folders, where its Windows tools live.
constexpr std::string_view sim_windows_folder = "C:\\Windows";
constexpr std::string_view sim_system_folder = "C:\\Windows\\System32";
const std::string sim_powershell_folder = join_path(sim_system_folder, powershell_folder);

std::string system_path(const SystemProgram& program) {
  switch (program.folder) {
    case SystemFolder::System: return join_path(sim_system_folder, program.name);
    case SystemFolder::Windows: return join_path(sim_windows_folder, program.name);
    case SystemFolder::PowerShell: break;
  }
  return join_path(sim_powershell_folder, program.name);
}

// The machine's REG_SZ of that name in system_environment_key.
std::optional<std::string> machine_variable(Registry& registry, std::string_view name) {
  auto raw = registry.query_value(Hive::Hklm, system_environment_key, name);
  if (!raw || raw->type != reg_type::sz) return std::nullopt;
  std::u16string text;
  for (std::size_t at = 0; at + 1 < raw->data.size(); at += 2)
    text += static_cast<char16_t>(raw->data[at] | raw->data[at + 1] << 8);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf16_to_utf8(text);
}

using Variables = std::vector<std::pair<std::string, std::string>>;

// What every started program gets, as the Windows launcher builds it: child_variables with the
// simulated PC's own values, nothing of the simulated user's variables nor of this process's.
Variables child_environment(Environment& environment, FileSystem& files, Registry& registry) {
  const auto temp = files.admin_folder(child_temp_folder);  // once, for both TEMP and TMP
  Variables out;
  for (const auto& variable : child_variables) {
    std::optional<std::string> value;
    switch (variable.value) {
      case ChildValue::WindowsFolder: value = std::string(sim_windows_folder); break;
      case ChildValue::SystemDrive: value = std::string(sim_windows_folder.substr(0, 2)); break;
      case ChildValue::CommandShell: value = join_path(sim_system_folder, "cmd.exe"); break;
      case ChildValue::ProgramData:
        if (auto folder = environment.known_folder(KnownFolder::ProgramData)) value = *folder;
        break;
      case ChildValue::SystemPath:
        value = std::string(sim_system_folder) + ";" + std::string(sim_windows_folder) + ";" +
                join_path(sim_system_folder, "Wbem") + ";" + sim_powershell_folder;
        break;
      case ChildValue::ModulePath: value = join_path(sim_system_folder, system_module_folder); break;
      case ChildValue::TempFolder:
        if (temp) value = *temp;
        break;
      case ChildValue::MachineRecord: value = machine_variable(registry, variable.name); break;
    }
    if (value) out.emplace_back(variable.name, std::move(*value));
  }
  return out;
}

// Both pipes drained together with poll, so neither can fill up and stall the child, which
// starts in `folder` with exactly `environment`.
OsResult<RawRun> run_child(const std::filesystem::path& executable, const std::vector<std::string>& args,
                           const std::filesystem::path& folder, const Variables& environment) {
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
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  std::string program = executable.string();
  argv.push_back(program.data());
  std::vector<std::string> copies(args.begin(), args.end());
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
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
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 1u;
  return run;
}

// A bare name of a system program runs from its system folder, like any full path; every
// other bare name is not found. A path runs the simulated tool at that path, or else the real
// program that the sim drive holds there, as a child process.
class SimLauncher final : public ProcessLauncher {
 public:
  explicit SimLauncher(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  // The desktop's shell starts the program as the person at the desktop: a process of theirs
  // (no "account") in the table.
  OsResult<void> open_as_desktop_user(std::string_view program) override {
    if (!desktop_user_of(*pc_).found) return os_fail(win_error::no_desktop_user);
    if (auto code = pc_->fault("launch.shell", program)) return os_fail(*code);
    auto host = TRY(host_path(pc_->drive_root(), program));
    std::error_code error;
    if (!std::filesystem::is_regular_file(host, error)) return os_fail(win_error::file_not_found);
    start_sim_process(*pc_, file_name(program), program);
    return {};
  }

 protected:
  OsResult<RawRun> run_hidden_known(std::string_view program, std::string_view command_line) override {
    if (auto code = pc_->fault("launch.run", program)) return os_fail(*code);
    auto args = split_command_line(command_line);
    args.erase(args.begin());
    std::string path(program);
    if (is_bare_name(program)) path = system_path(*find_system_program(program));
    if (auto tool = find_tool(path)) {
      record_child(path);
      return tool(*pc_, args);
    }
    auto host = TRY(host_path(pc_->drive_root(), path));
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return os_fail(win_error::file_not_found);
    if (access(host.c_str(), X_OK) != 0) return os_fail(win_error::access_denied);
    // A Windows PC always has its system folder; a simulated one gets it when a child needs it.
    auto folder = TRY(host_path(pc_->drive_root(), sim_system_folder));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return os_fail(win_code_of_errno(error.value()));
    return run_child(host, args, folder, record_child(path));
  }

  OsResult<void> start_detached_known(std::string_view program, std::string_view command_line) override {
    auto run = run_hidden_known(program, command_line);
    if (!run) return std::unexpected(run.error());
    return {};
  }

 private:
  // The environment the child at `program` starts with, kept in the "launcher" section, where
  // tests see what a simulated tool was given.
  Variables record_child(std::string_view program) {
    auto environment = child_environment(*environment_, *files_, *registry_);
    Json variables = Json::object();
    for (const auto& [name, value] : environment) variables[name] = value;
    pc_->change("launcher", [&](Json& section) {
      section["last_child"] = {{"program", program}, {"folder", sim_system_folder}, {"environment", variables}};
    });
    return environment;
  }

  std::shared_ptr<SimPc> pc_;
  std::unique_ptr<Environment> environment_ = make_environment(pc_);
  std::unique_ptr<FileSystem> files_ = make_file_system(pc_);
  std::unique_ptr<Registry> registry_ = make_registry(pc_);
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_launcher(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimLauncher>(std::move(pc));
}

}  // namespace velocis::sim
