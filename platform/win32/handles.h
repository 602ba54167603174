#pragma once

#include <windows.h>

#include <utility>

namespace velocis::win32 {

// Owns one handle and closes it once; copying is refused.
template <class H, auto Close, auto InvalidValue>
class Owned {
  static inline const H Invalid = InvalidValue();

 public:
  Owned() = default;
  explicit Owned(H handle) : handle_(handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Invalid)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, Invalid);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  H get() const { return handle_; }
  H* out() {
    reset();
    return &handle_;
  }
  explicit operator bool() const { return handle_ != Invalid; }
  void reset() {
    if (handle_ != Invalid) Close(handle_);
    handle_ = Invalid;
  }

 private:
  H handle_ = InvalidValue();
};

inline void close_handle(HANDLE h) { CloseHandle(h); }
inline void close_key(HKEY k) { RegCloseKey(k); }
inline void close_find(HANDLE h) { FindClose(h); }

inline HANDLE no_handle() { return nullptr; }
inline HANDLE invalid_handle() { return INVALID_HANDLE_VALUE; }
inline HKEY no_key() { return nullptr; }

using UniqueHandle = Owned<HANDLE, close_handle, no_handle>;
using UniqueFileHandle = Owned<HANDLE, close_handle, invalid_handle>;
using UniqueKey = Owned<HKEY, close_key, no_key>;
using UniqueFind = Owned<HANDLE, close_find, invalid_handle>;

}  // namespace velocis::win32
