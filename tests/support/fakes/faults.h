// Fault decorators, layered over any fake or real seam: the k-th write fails (FailingWrites,
// FailingFiles), or a hook sees every step of a change and may fail it or end the process
// there by throwing Crash (the Stepped* decorators, for crash and fault-injection runs).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/os_error.h"
#include "engine/registry.h"
#include "platform/file_system.h"
#include "platform/raw_registry.h"
#include "tests/support/path_kept_folder.h"

namespace velocis::fakes {

// Passes every call to another RegistryAccess; a fault overrides the calls it fails.
class ForwardingRegistryAccess : public RegistryAccess {
 public:
  explicit ForwardingRegistryAccess(RegistryAccess& inner) : inner_(inner) {}
  Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override {
    return inner_.read_value(h, p, n);
  }
  Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
    return inner_.write_value(h, p, n, v);
  }
  Result<std::vector<NamedValue>> list_values(Hive h, std::string_view p) override { return inner_.list_values(h, p); }
  Result<bool> key_exists(Hive h, std::string_view p) override { return inner_.key_exists(h, p); }
  Result<bool> delete_empty_key(Hive h, std::string_view p) override { return inner_.delete_empty_key(h, p); }

 protected:
  RegistryAccess& inner_;
};

// Write number k (from 1) fails; every other call goes through.
class FailingWrites : public ForwardingRegistryAccess {
 public:
  FailingWrites(RegistryAccess& inner, std::size_t fail_at, std::string error = "Access is denied. (os error 5)")
      : ForwardingRegistryAccess(inner), fail_at_(fail_at), error_(std::move(error)) {}
  Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
    if (++count_ == fail_at_) return fail(error_);
    return inner_.write_value(h, p, n, v);
  }

 private:
  std::size_t fail_at_;
  std::string error_;
  std::size_t count_ = 0;
};

// Thrown by a step hook: the process ends at that step.
struct Crash {};

enum class Step { RegistryWrite, FileWrite, Rename, CreateDirectories };
// Called before each step; an error code fails the step, nullopt lets it through.
using StepHook = std::function<std::optional<std::uint32_t>(Step)>;

// The raw registry with a hook before each value set and delete.
class SteppedRegistry : public Registry {
 public:
  SteppedRegistry(Registry& inner, StepHook hook) : inner_(inner), hook_(std::move(hook)) {}
  OsResult<RawValue> query_value(Hive h, std::string_view p, std::string_view n) override {
    return inner_.query_value(h, p, n);
  }
  OsResult<void> set_value(Hive h, std::string_view p, std::string_view n, const RawValue& v) override {
    if (auto code = hook_(Step::RegistryWrite)) return os_fail(*code);
    return inner_.set_value(h, p, n, v);
  }
  OsResult<void> delete_value(Hive h, std::string_view p, std::string_view n) override {
    if (auto code = hook_(Step::RegistryWrite)) return os_fail(*code);
    return inner_.delete_value(h, p, n);
  }
  OsResult<std::vector<NamedRawValue>> enum_values(Hive h, std::string_view p) override {
    return inner_.enum_values(h, p);
  }
  OsResult<std::vector<std::string>> enum_subkeys(Hive h, std::string_view p) override {
    return inner_.enum_subkeys(h, p);
  }
  OsResult<std::uint32_t> count_values(Hive h, std::string_view p) override { return inner_.count_values(h, p); }
  OsResult<void> delete_empty_key(Hive h, std::string_view p) override {
    if (auto code = hook_(Step::RegistryWrite)) return os_fail(*code);
    return inner_.delete_empty_key(h, p);
  }

 private:
  Registry& inner_;
  StepHook hook_;
};

// The tweak engine's typed registry with a hook before each write.
class SteppedRegistryAccess : public ForwardingRegistryAccess {
 public:
  SteppedRegistryAccess(RegistryAccess& inner, StepHook hook)
      : ForwardingRegistryAccess(inner), hook_(std::move(hook)) {}
  Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
    if (auto code = hook_(Step::RegistryWrite)) return fail(os_error_text(*code));
    return inner_.write_value(h, p, n, v);
  }
  Result<bool> delete_empty_key(Hive h, std::string_view p) override {
    if (auto code = hook_(Step::RegistryWrite)) return fail(os_error_text(*code));
    return inner_.delete_empty_key(h, p);
  }

 private:
  StepHook hook_;
};

// A file system with a hook before each write, rename and folder creation; a kept folder's
// steps go through the same hook.
class SteppedFiles : public FileSystem {
 public:
  SteppedFiles(FileSystem& inner, StepHook hook) : inner_(inner), hook_(std::move(hook)) {}
  OsResult<FileAttributes> attributes(std::string_view p) override { return inner_.attributes(p); }
  OsResult<std::vector<DirEntry>> list(std::string_view f) override { return inner_.list(f); }
  OsResult<std::vector<DirEntry>> list_kinds(std::string_view f) override { return inner_.list_kinds(f); }
  OsResult<std::string> read_file(std::string_view p) override { return inner_.read_file(p); }
  OsResult<void> write_file(std::string_view p, std::string_view b) override {
    if (auto code = hook_(Step::FileWrite)) return os_fail(*code);
    return inner_.write_file(p, b);
  }
  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    if (auto code = hook_(Step::Rename)) return os_fail(*code);
    return inner_.rename_over(from, to);
  }
  OsResult<void> delete_file(std::string_view p) override { return inner_.delete_file(p); }
  OsResult<void> create_directories(std::string_view p) override {
    if (auto code = hook_(Step::CreateDirectories)) return os_fail(*code);
    return inner_.create_directories(p);
  }
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    return inner_.open_folder(anchor, below);
  }
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    return velocis::testing::path_kept_folder(*this, path);
  }
  Result<std::string> admin_folder(std::string_view name) override { return inner_.admin_folder(name); }
  OsResult<ProgramVersionInfo> version_info(std::string_view p) override { return inner_.version_info(p); }

 private:
  FileSystem& inner_;
  StepHook hook_;
};

// File operations counted across one FileSystem: the k-th call (from 1) of the chosen kind
// fails with the code, and the `times` - 1 calls after it too; every other call goes through.
class FailingFiles : public SteppedFiles {
 public:
  enum class Op { CreateDirectories, Write, Rename, Any };
  FailingFiles(FileSystem& inner, Op op, std::size_t fail_at, std::uint32_t code = win_error::access_denied,
               std::size_t times = 1)
      : SteppedFiles(inner, [this, op, fail_at, code, times](Step step) -> std::optional<std::uint32_t> {
          if (op != Op::Any && op != op_of(step)) return std::nullopt;
          ++count_;
          if (count_ >= fail_at && count_ < fail_at + times) return code;
          return std::nullopt;
        }) {}
  std::size_t calls() const { return count_; }

 private:
  static Op op_of(Step step) {
    switch (step) {
      case Step::FileWrite: return Op::Write;
      case Step::Rename: return Op::Rename;
      case Step::CreateDirectories: return Op::CreateDirectories;
      case Step::RegistryWrite: break;
    }
    return Op::Any;
  }
  std::size_t count_ = 0;
};

}  // namespace velocis::fakes
