#pragma once

// Every file operation on the PC. An OpenFolder lists, opens subfolders and deletes files
// relative to a held folder: on the sim openat with O_NOFOLLOW, getdents64 on the held
// descriptor (whose entry type answers for folders and links), fstatat for files only and
// unlinkat; on Windows each folder held without delete sharing, each file opened without
// following a reparse point, its attributes and final path checked from the handle, and
// deleted through it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"

namespace velocis {

// An entry's own attributes; links are never followed.
struct FileAttributes {
  bool directory = false;
  bool reparse_point = false;  // junction, symbolic link or mount point
  std::uint64_t size = 0;
  std::int64_t last_write = 0;  // seconds since 1970-01-01 UTC; a listing may leave 0 for folders and links
};

struct DirEntry {
  std::string name;
  FileAttributes attributes;
  bool unreadable = false;  // listed, but its attributes could not be read (they are all zero)
};

// Where an opened folder really lies and whose it is: the facts that the rules on whose files
// Velocis may touch ask of the platform.
struct FolderFacts {
  std::string final_path;              // links resolved: C:\... , or \\server\share\... for a share
  bool fixed_drive = false;            // on a local fixed disk, not a share, a removable or a RAM disk
  bool owned_by_this_account = false;  // the account Velocis runs as
  bool owned_by_desktop_user = false;  // the account of the desktop shell
  // The Administrators group, which an elevated token gives what it makes; none of the user's
  // unelevated programs can make a folder so owned.
  bool owned_by_administrators = false;
};

// A folder held open: its entries are listed, its subfolders opened and its files deleted
// relative to it, so that a folder swapped for a link meanwhile cannot lead anything elsewhere.
class OpenFolder {
 public:
  virtual ~OpenFolder() = default;
  virtual OsResult<std::vector<DirEntry>> list() = 0;
  // A subfolder by name; a link in its place is refused, never followed.
  virtual OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) = 0;
  // Deletes the file of that name; a folder or a link in its place, or a file that does not
  // lie beneath the folder first opened, is refused.
  virtual OsResult<void> delete_file(std::string_view name) = 0;
  virtual OsResult<FolderFacts> facts() = 0;
};

// A folder that Velocis keeps its own files in, checked when opened: it and every folder on its
// way are plain folders (no reparse point), it is owned by this user, Administrators or SYSTEM,
// and it is held open. Its files are named, never
// reached by a path of their own, and nothing passes a link in a file's place: Velocis runs
// elevated, and any program of the user can plant links in a folder of the user.
class KeptFolder {
 public:
  virtual ~KeptFolder() = default;
  // The whole file; a link in its place is refused (stopped_on_symlink).
  virtual OsResult<std::string> read(std::string_view name) = 0;
  // Creates a file that did not exist and writes everything; an existing file or link of that
  // name is refused, never opened.
  virtual OsResult<void> create_new(std::string_view name, std::string_view bytes) = 0;
  // Renames `from` over `to`; a link in `to`'s place is refused (stopped_on_symlink), a folder
  // there too.
  virtual OsResult<void> rename_over(std::string_view from, std::string_view to) = 0;
  // Deletes the file or link of that name itself; a folder is refused.
  virtual OsResult<void> remove(std::string_view name) = 0;
  virtual OsResult<FolderFacts> facts() = 0;
};

// The strings of a program file's version resource, empty when the resource has none.
struct ProgramVersionInfo {
  std::string company;      // CompanyName
  std::string description;  // FileDescription
};

// What the user answered a save dialog; `path` is set when Chosen.
struct SaveChoice {
  enum Answer { Chosen, Cancelled, NoDialog } answer = NoDialog;
  std::string path;
};

// Every file operation on the PC. Paths are Windows paths (UTF-8, backslashes, drive letter).
// Safe to call from several threads at once; an OpenFolder, from one thread at a time (the
// walks hand a folder from thread to thread, never share it).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual OsResult<FileAttributes> attributes(std::string_view path) = 0;
  // Entries of a folder without "." and "..", with their own attributes.
  virtual OsResult<std::vector<DirEntry>> list(std::string_view folder) = 0;
  // The same entries with their kind only (directory, reparse_point), for a walk that decides
  // by name: size and time may be 0, since no status call is made for a file whose kind the
  // listing gives. A listing that carries everything anyway (Windows) serves as it is.
  virtual OsResult<std::vector<DirEntry>> list_kinds(std::string_view folder) { return list(folder); }
  // `path` checked and held as a KeptFolder: a reparse point there or on its way is refused
  // (stopped_on_symlink), a folder of another owner too (invalid_owner).
  virtual OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) = 0;
  // %ProgramData%\Velocis\<name> (the known folder), made or taken so that only Administrators
  // and SYSTEM can change it: for a file that an elevated program writes by path.
  virtual Result<std::string> admin_folder(std::string_view name) = 0;
  virtual OsResult<std::string> read_file(std::string_view path) = 0;
  // Creates or truncates, then writes everything.
  virtual OsResult<void> write_file(std::string_view path, std::string_view bytes) = 0;
  // Replaces an existing target.
  virtual OsResult<void> rename_over(std::string_view from, std::string_view to) = 0;
  virtual OsResult<void> delete_file(std::string_view path) = 0;
  // Creates the folder and every missing parent, each owned by this account; an existing folder
  // is success. A link met on the way is never passed (stopped_on_symlink): a folder is never
  // made through one.
  virtual OsResult<void> create_directories(std::string_view path) = 0;
  // Opens `anchor` without following a link in its place, and only when its real path is
  // `anchor` itself (no link on its way either), then each folder of the relative path `below`
  // without passing a link. A link met refuses the open (stopped_on_symlink).
  virtual OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) = 0;
  // The version resource of a program file, read as data: nothing of it is loaded or run.
  // A file without one fails with the system's code for that ("resource type cannot be found",
  // 1813, for a program; a file that is no program may give another), a missing file with 2.
  virtual OsResult<ProgramVersionInfo> version_info(std::string_view path) = 0;
  // The save dialog the program shows itself, over its window, for a file the user keeps: the
  // path comes from the person at the desktop, never from the page. A host without a window (the
  // dev host, a service) has no dialog.
  virtual OsResult<SaveChoice> choose_save_path(std::string_view suggested_name) {
    (void)suggested_name;
    return SaveChoice{SaveChoice::NoDialog, {}};
  }
};

}  // namespace velocis
