#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <cstdio>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/drive.h"
#include "platform/sim/sim.h"
#include "platform/sim/version_info.h"

namespace velocis::sim {

namespace {

// A symbolic link stands for a junction or a Windows symbolic link, and is reported as Windows
// reports those: the reparse point attribute, with the directory attribute too when it leads to
// a folder. `leads_to_folder` is asked only for a link.
template <class LeadsToFolder>
FileAttributes attributes_of(const struct stat& st, LeadsToFolder leads_to_folder) {
  FileAttributes a;
  a.reparse_point = S_ISLNK(st.st_mode);
  a.directory = S_ISDIR(st.st_mode) || (a.reparse_point && leads_to_folder());
  a.size = (S_ISREG(st.st_mode)) ? static_cast<std::uint64_t>(st.st_size) : 0;
  a.last_write = st.st_mtim.tv_sec;
  return a;
}

std::unexpected<OsError> errno_fail() { return os_fail(win_code_of_errno(errno)); }

// A failed open with O_NOFOLLOW of `name` (relative to `folder`): a link in its place is
// stopped_on_symlink, whether the open said ELOOP or (with O_DIRECTORY) ENOTDIR.
std::unexpected<OsError> open_fail(int folder, const char* name) {
  int error = errno;
  struct stat st;
  if (error == ELOOP ||
      (error == ENOTDIR && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    return os_fail(win_error::stopped_on_symlink);
  return os_fail(error == ENOTDIR ? win_error::path_not_found : win_code_of_errno(error));
}

OsResult<std::string> read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_fail();
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

OsResult<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_fail();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

constexpr std::uint32_t invalid_name = 123;

// Where the folder held by `fd` really lies on the sim drive, and whose it is.
OsResult<FolderFacts> facts_of(SimPc& pc, int fd) {
  std::error_code ec;
  auto real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return os_fail(win_code_of_errno(ec.value()));
  auto root = std::filesystem::canonical(pc.drive_root(), ec);
  if (ec) return os_fail(win_code_of_errno(ec.value()));
  auto relative = real.lexically_relative(root);
  auto part = relative.begin();
  if (relative.empty() || part->string().size() != 1) return os_fail(win_error::access_denied);
  const char letter = part->string()[0];
  FolderFacts facts;
  facts.final_path = std::string(1, letter) + ":\\";
  for (++part; part != relative.end(); ++part) facts.final_path = join_path(facts.final_path, part->string());
  facts.fixed_drive = fixed_drive(pc, letter);
  auto owner = folder_owner(pc, facts.final_path);
  auto user = desktop_user_of(pc);
  facts.owned_by_this_account = ascii_iequals(owner, own_account(pc));
  facts.owned_by_desktop_user = user.found && ascii_iequals(owner, user.account);
  facts.owned_by_administrators = ascii_iequals(owner, "Administrators");
  return facts;
}

// One name inside a folder: no separators, no "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Everything relative to a descriptor: openat, fstatat and unlinkat never pass a link that
// was swapped in above the folder, and O_NOFOLLOW refuses one in place of a subfolder.
class SimFolder final : public OpenFolder {
 public:
  SimFolder(std::shared_ptr<SimPc> pc, std::string path, int fd)
      : pc_(std::move(pc)), path_(std::move(path)), fd_(fd) {}
  ~SimFolder() override { ::close(fd_); }
  SimFolder(const SimFolder&) = delete;
  SimFolder& operator=(const SimFolder&) = delete;

  OsResult<std::vector<DirEntry>> list() override {
    if (auto code = pc_->fault("file.list", path_)) return os_fail(*code);
    return entries(true);
  }

  // Files without their status: the listing's type only.
  OsResult<std::vector<DirEntry>> list_kinds() {
    if (auto code = pc_->fault("file.list", path_)) return os_fail(*code);
    return entries(false);
  }

  OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) override { return TRY(child(name)); }

  OsResult<FolderFacts> facts() override { return facts_of(*pc_, fd_); }

  OsResult<void> delete_file(std::string_view name) override {
    if (!plain_name(name)) return os_fail(invalid_name);
    if (auto code = pc_->fault("file.delete", join_path(path_, name))) return os_fail(*code);
    std::string own(name);
    struct stat st;
    if (fstatat(fd_, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_fail();
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return os_fail(win_error::access_denied);
    if (unlinkat(fd_, own.c_str(), 0) != 0) return errno_fail();
    return {};
  }

  OsResult<std::unique_ptr<SimFolder>> child(std::string_view name) {
    if (!plain_name(name)) return os_fail(invalid_name);
    std::string own(name);
    int fd = openat(fd_, own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return open_fail(fd_, own.c_str());
    return std::make_unique<SimFolder>(pc_, join_path(path_, name), fd);
  }

  // As on Windows, a name matches whatever its case; the exact spelling is tried first.
  // A new folder of that name, owned by the program's own account; an existing one is success.
  OsResult<std::unique_ptr<SimFolder>> child_made(std::string_view name) {
    auto found = child_any_case(name);
    if (found || found.error().code != win_error::file_not_found) return found;
    if (mkdirat(fd_, std::string(name).c_str(), 0755) != 0 && errno != EEXIST) return errno_fail();
    auto made = TRY(child(name));
    auto real = TRY(facts_of(*pc_, made->fd_)).final_path;
    pc_->change("environment", [&](Json& env) { env["folder_owners"][real] = own_account(*pc_); });
    return made;
  }

  int descriptor() const { return fd_; }

  OsResult<std::unique_ptr<SimFolder>> child_any_case(std::string_view name) {
    auto exact = child(name);
    if (exact || exact.error().code != win_error::file_not_found) return exact;
    auto listed = TRY(entries(false));
    for (const auto& entry : listed)
      if (ascii_iequals(entry.name, name)) return child(entry.name);
    return exact;
  }

 private:
  // Straight from the held descriptor with getdents64: no second open, and none of the
  // fcntl/fstat that fdopendir adds per folder (a walk lists thousands of folders). Without
  // `status`, a file is asked for its status only when the listing gives no type (DT_UNKNOWN,
  // some file systems).
  OsResult<std::vector<DirEntry>> entries(bool status) {
    if (listed_ && lseek(fd_, 0, SEEK_SET) != 0) return errno_fail();
    listed_ = true;
    std::vector<DirEntry> entries;
    std::string entry_path = path_ + "\\";  // for faults, reused: a walk lists many thousands
    const std::size_t name_at = entry_path.size();
    const bool attribute_faults = pc_->has_fault("file.attributes");
    alignas(dirent64) char buffer[32768];
    for (;;) {
      auto n = getdents64(fd_, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_fail();
      }
      if (n == 0) return entries;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The listing's own type answers for folders and links, as Windows' listing does;
        // only files need their size and time.
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) {
          FileAttributes a;
          a.reparse_point = entry->d_type == DT_LNK;
          a.directory = entry->d_type == DT_DIR || (a.reparse_point && leads_to_folder(entry->d_name));
          entries.push_back({std::string(name), a});
          continue;
        }
        if (!status && entry->d_type != DT_UNKNOWN) {
          entries.push_back({std::string(name), {}});
          continue;
        }
        if (attribute_faults) {
          entry_path.resize(name_at);
          entry_path += name;
        }
        bool faulted = attribute_faults && pc_->fault("file.attributes", entry_path).has_value();
        struct stat st;
        if (faulted || fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (faulted || errno != ENOENT) entries.push_back({std::string(name), {}, true});  // else gone meanwhile
          continue;
        }
        entries.push_back({std::string(name), attributes_of(st, [&] { return leads_to_folder(entry->d_name); })});
      }
    }
  }

  // Whether a link of the folder ends at a folder (only to describe it; it is never followed).
  bool leads_to_folder(const char* name) const {
    struct stat st;
    return fstatat(fd_, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }

  std::shared_ptr<SimPc> pc_;
  std::string path_;  // the Windows path it was opened by, for faults
  int fd_;
  bool listed_ = false;  // the descriptor's position is past the start
};

// Every file by name relative to the held descriptor, O_NOFOLLOW on each open, so neither a
// link in a file's place nor one swapped in for the folder leads a write elsewhere.
class SimKeptFolder final : public KeptFolder {
 public:
  SimKeptFolder(std::shared_ptr<SimPc> pc, std::string path, int fd)
      : pc_(std::move(pc)), path_(std::move(path)), fd_{fd} {}

  OsResult<std::string> read(std::string_view name) override {
    if (!plain_name(name)) return os_fail(invalid_name);
    if (auto code = pc_->fault("file.read", join_path(path_, name))) return os_fail(*code);
    std::string own(name);
    Descriptor file{openat(fd_.fd, own.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return open_fail(fd_.fd, own.c_str());
    struct stat st;
    if (fstat(file.fd, &st) != 0) return errno_fail();
    if (!S_ISREG(st.st_mode)) return os_fail(win_error::access_denied);
    return read_all(file.fd);
  }

  OsResult<void> create_new(std::string_view name, std::string_view bytes) override {
    if (!plain_name(name)) return os_fail(invalid_name);
    if (auto code = pc_->fault("file.write", join_path(path_, name))) return os_fail(*code);
    std::string own(name);
    Descriptor file{openat(fd_.fd, own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (file.fd < 0) return os_fail(errno == EEXIST ? file_exists : win_code_of_errno(errno));
    if (auto written = write_all(file.fd, bytes); !written) {
      unlinkat(fd_.fd, own.c_str(), 0);
      return written;
    }
    return {};
  }

  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    if (!plain_name(from) || !plain_name(to)) return os_fail(invalid_name);
    if (auto code = pc_->fault("file.rename", join_path(path_, to))) return os_fail(*code);
    std::string source(from), target(to);
    // A link in the target's place would only be replaced, never written through; it is still
    // refused, so that whoever planted it hears of it.
    struct stat st;
    if (fstatat(fd_.fd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return os_fail(win_error::stopped_on_symlink);
      if (S_ISDIR(st.st_mode)) return os_fail(win_error::access_denied);
    }
    if (renameat(fd_.fd, source.c_str(), fd_.fd, target.c_str()) != 0) return errno_fail();
    return {};
  }

  OsResult<void> remove(std::string_view name) override {
    if (!plain_name(name)) return os_fail(invalid_name);
    if (auto code = pc_->fault("file.delete", join_path(path_, name))) return os_fail(*code);
    std::string own(name);
    struct stat st;
    if (fstatat(fd_.fd, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_fail();
    if (S_ISDIR(st.st_mode)) return os_fail(win_error::access_denied);
    if (unlinkat(fd_.fd, own.c_str(), 0) != 0) return errno_fail();
    return {};
  }

  OsResult<FolderFacts> facts() override { return facts_of(*pc_, fd_.fd); }

 private:
  static constexpr std::uint32_t file_exists = 80;
  std::shared_ptr<SimPc> pc_;
  std::string path_;  // the Windows path it was opened by, for faults
  Descriptor fd_;
};

class SimFileSystem final : public FileSystem {
 public:
  explicit SimFileSystem(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  OsResult<FileAttributes> attributes(std::string_view path) override {
    auto host = TRY(resolve(path));
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno_fail();
    return attributes_of(st, [&] {
      struct stat target;
      return ::stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    });
  }

  OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
    auto host = TRY(resolve(folder));
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_fail(errno == ELOOP ? win_error::path_not_found : win_code_of_errno(errno));
    return SimFolder(pc_, std::string(folder), fd).list();
  }

  OsResult<std::vector<DirEntry>> list_kinds(std::string_view folder) override {
    auto host = TRY(resolve(folder));
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_fail(errno == ELOOP ? win_error::path_not_found : win_code_of_errno(errno));
    return SimFolder(pc_, std::string(folder), fd).list_kinds();
  }

  OsResult<std::string> read_file(std::string_view path) override {
    auto host = TRY(resolve(path));
    if (auto code = pc_->fault("file.read", path)) return os_fail(*code);
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_fail();
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return os_fail(win_error::access_denied);
    }
    Descriptor held{fd};
    return read_all(fd);
  }

  OsResult<void> write_file(std::string_view path, std::string_view bytes) override {
    auto host = TRY(resolve(path));
    if (auto code = pc_->fault("file.write", path)) return os_fail(*code);
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return os_fail(errno == ENOENT ? win_error::path_not_found : win_code_of_errno(errno));
    Descriptor held{fd};
    return write_all(fd, bytes);
  }

  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    auto source = TRY(resolve(from));
    auto target = TRY(resolve(to));
    if (auto code = pc_->fault("file.rename", to)) return os_fail(*code);
    if (::rename(source.c_str(), target.c_str()) != 0) return errno_fail();
    return {};
  }

  OsResult<void> delete_file(std::string_view path) override {
    auto host = TRY(resolve(path));
    if (auto code = pc_->fault("file.delete", path)) return os_fail(*code);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno_fail();
    if (S_ISDIR(st.st_mode)) return os_fail(win_error::access_denied);  // DeleteFileW refuses folders
    if (::unlink(host.c_str()) != 0) return errno_fail();
    return {};
  }

  // Level by level from the drive's root, each folder made or opened relative to its parent
  // without following a link.
  OsResult<void> create_directories(std::string_view path) override {
    TRY(resolve(path));
    if (auto code = pc_->fault("file.mkdir", path)) return os_fail(*code);
    auto folder = TRY(drive_folder(path));
    for (auto part : path_components(path.substr(2))) folder = TRY(folder->child_made(part));
    return {};
  }

  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    auto host = TRY(resolve(anchor));
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return open_fail(AT_FDCWD, host.c_str());
    auto folder = std::make_unique<SimFolder>(pc_, std::string(anchor), fd);
    // O_NOFOLLOW guards the last name only: the real path of what was opened must be the one
    // the anchor names, so that no link on its way (C:\Users\Player\AppData -> C:\Windows)
    // leads anywhere else.
    if (!is_real_path(fd, host)) return os_fail(win_error::stopped_on_symlink);
    for (auto part : path_components(below)) {
      // Windows ignores trailing dots and spaces of a name.
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
      folder = TRY(folder->child_any_case(part));
    }
    return folder;
  }

  // Every folder on the way is opened relative to its parent without following a link.
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    TRY(resolve(path));
    auto folder = TRY(drive_folder(path));
    for (auto part : path_components(path.substr(2))) {
      auto next = folder->child_any_case(part);
      if (!next && next.error().code == win_error::file_not_found) return os_fail(win_error::path_not_found);
      folder = TRY(std::move(next));
    }
    auto owner = folder_owner(*pc_, TRY(folder->facts()).final_path);
    if (!ascii_iequals(owner, own_account(*pc_)) && owner != "Administrators" && owner != "SYSTEM")
      return os_fail(win_error::invalid_owner);
    int fd = fcntl(folder->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno_fail();
    return std::make_unique<SimKeptFolder>(pc_, std::string(path), fd);
  }

  // The simulated PC has no access control: the folder is only made, at the Windows path.
  Result<std::string> admin_folder(std::string_view name) override {
    if (!plain_name(name)) return fail(std::string(name) + " is not the name of one folder");
    const std::string folder = "C:\\ProgramData\\Velocis\\" + std::string(name);
    if (auto made = create_directories(folder); !made)
      return fail("cannot create " + folder + ": " + os_error_text(made.error()));
    return folder;
  }

  OsResult<ProgramVersionInfo> version_info(std::string_view path) override { return version_info_of(*pc_, path); }

  // The person at the desktop answers the dialog as the `save_dialog` section says (a path, or
  // null to cancel); without one, this PC shows no dialog, as the dev host has no window.
  OsResult<SaveChoice> choose_save_path(std::string_view suggested_name) override {
    return pc_->change("save_dialog", [&](Json& dialog) {
      if (!dialog.contains("answer")) return SaveChoice{SaveChoice::NoDialog, {}};
      dialog["suggested"] = std::string(suggested_name);
      const Json& answer = dialog["answer"];
      return answer.is_string() ? SaveChoice{SaveChoice::Chosen, answer.get<std::string>()}
                                : SaveChoice{SaveChoice::Cancelled, {}};
    });
  }

 private:
  bool is_real_path(int fd, const std::filesystem::path& host) {
    std::error_code ec;
    auto real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    auto root = std::filesystem::canonical(pc_->drive_root(), ec);
    return !ec && real == root / host.lexically_relative(pc_->drive_root());
  }

  OsResult<std::filesystem::path> resolve(std::string_view path) { return host_path(pc_->drive_root(), path); }

  // The root of the drive that `path` (checked by resolve) names.
  OsResult<std::unique_ptr<SimFolder>> drive_folder(std::string_view path) {
    auto root = pc_->drive_root() / std::string(1, static_cast<char>(std::toupper(path[0])));
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_fail(errno == ENOENT ? win_error::path_not_found : win_code_of_errno(errno));
    return std::make_unique<SimFolder>(pc_, std::string(path.substr(0, 2)) + "\\", fd);
  }

  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimFileSystem>(std::move(pc));
}

}  // namespace velocis::sim
