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

FileAttributes attributes_of(const struct stat& st) {
  FileAttributes a;
  a.reparse_point = S_ISLNK(st.st_mode);  // a symbolic link stands for a junction
  a.directory = S_ISDIR(st.st_mode);
  a.size = (S_ISREG(st.st_mode)) ? static_cast<std::uint64_t>(st.st_size) : 0;
  a.last_write = st.st_mtim.tv_sec;
  return a;
}

std::unexpected<OsError> errno_fail() { return os_fail(win_code_of_errno(errno)); }

constexpr std::uint32_t invalid_name = 123;

// One name inside a folder: no separators, no "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Everything relative to a descriptor: openat, fstatat and unlinkat never pass a link that
// was swapped in above the folder, and O_NOFOLLOW refuses one in place of a subfolder.
class SimFolder final : public OpenFolder {
 public:
  SimFolder(std::shared_ptr<SimPc> pc, std::string path, int fd) : pc_(std::move(pc)), path_(std::move(path)), fd_(fd) {}
  ~SimFolder() override { ::close(fd_); }
  SimFolder(const SimFolder&) = delete;
  SimFolder& operator=(const SimFolder&) = delete;

  OsResult<std::vector<DirEntry>> list() override {
    if (auto code = pc_->fault("file.list", path_)) return os_fail(*code);
    return entries();
  }

  OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) override { return TRY(child(name)); }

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
    if (fd < 0) return os_fail(errno == ELOOP || errno == ENOTDIR ? win_error::path_not_found : win_code_of_errno(errno));
    return std::make_unique<SimFolder>(pc_, join_path(path_, name), fd);
  }

  // As on Windows, a name matches whatever its case; the exact spelling is tried first.
  OsResult<std::unique_ptr<SimFolder>> child_any_case(std::string_view name) {
    auto exact = child(name);
    if (exact || exact.error().code != win_error::file_not_found) return exact;
    auto listed = TRY(entries());
    for (const auto& entry : listed)
      if (ascii_iequals(entry.name, name)) return child(entry.name);
    return exact;
  }

 private:
  // Straight from the held descriptor with getdents64: no second open, and none of the
  // fcntl/fstat that fdopendir adds per folder (a walk lists thousands of folders).
  OsResult<std::vector<DirEntry>> entries() {
    if (listed_ && lseek(fd_, 0, SEEK_SET) != 0) return errno_fail();
    listed_ = true;
    std::vector<DirEntry> entries;
    std::string entry_path = path_ + "\\";  // for faults, reused: a walk lists many thousands
    const std::size_t name_at = entry_path.size();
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
          a.directory = entry->d_type == DT_DIR;
          a.reparse_point = entry->d_type == DT_LNK;  // a symbolic link stands for a junction
          entries.push_back({std::string(name), a});
          continue;
        }
        entry_path.resize(name_at);
        entry_path += name;
        bool faulted = pc_->fault("file.attributes", entry_path).has_value();
        struct stat st;
        if (faulted || fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (faulted || errno != ENOENT) entries.push_back({std::string(name), {}, true});  // else gone meanwhile
          continue;
        }
        entries.push_back({std::string(name), attributes_of(st)});
      }
    }
  }

  std::shared_ptr<SimPc> pc_;
  std::string path_;  // the Windows path it was opened by, for faults
  int fd_;
  bool listed_ = false;  // the descriptor's position is past the start
};

class SimFileSystem final : public FileSystem {
 public:
  explicit SimFileSystem(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  OsResult<FileAttributes> attributes(std::string_view path) override {
    auto host = TRY(resolve(path));
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno_fail();
    return attributes_of(st);
  }

  OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
    auto host = TRY(resolve(folder));
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return os_fail(errno == ELOOP ? win_error::path_not_found : win_code_of_errno(errno));
    return SimFolder(pc_, std::string(folder), fd).list();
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
    std::string bytes;
    char buffer[65536];
    for (;;) {
      auto n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        auto code = win_code_of_errno(errno);
        ::close(fd);
        return os_fail(code);
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
  }

  OsResult<void> write_file(std::string_view path, std::string_view bytes) override {
    auto host = TRY(resolve(path));
    if (auto code = pc_->fault("file.write", path)) return os_fail(*code);
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return os_fail(errno == ENOENT ? win_error::path_not_found : win_code_of_errno(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
      auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        auto code = win_code_of_errno(errno);
        ::close(fd);
        return os_fail(code);
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return {};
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

  OsResult<void> create_directories(std::string_view path) override {
    auto host = TRY(resolve(path));
    if (auto code = pc_->fault("file.mkdir", path)) return os_fail(*code);
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    if (ec) return os_fail(win_code_of_errno(ec.value()));
    return {};
  }

  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    auto host = TRY(resolve(anchor));
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_fail();
    auto folder = std::make_unique<SimFolder>(pc_, std::string(anchor), fd);
    for (auto part : path_components(below)) {
      // Windows ignores trailing dots and spaces of a name.
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
      folder = TRY(folder->child_any_case(part));
    }
    return folder;
  }

  OsResult<ProgramVersionInfo> version_info(std::string_view path) override { return version_info_of(*pc_, path); }

 private:
  OsResult<std::filesystem::path> resolve(std::string_view path) { return host_path(pc_->drive_root(), path); }

  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimFileSystem>(std::move(pc));
}

}  // namespace velocis::sim
