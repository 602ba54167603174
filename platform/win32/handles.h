/*
 * Wraps Win32 handles in move-only owners and builds the attribute list that limits which handles
 * a child inherits. Owned takes a close function and a function giving its empty value, because
 * nullptr and INVALID_HANDLE_VALUE mark empty for different handle kinds. The aliases below pair
 * each handle kind with its empty value. InheritList fills its list in the constructor and frees
 * it in the destructor.
 */
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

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
  // Closes any handle already held before giving out its address, so an API that writes a new
  // handle there cannot leak the old one.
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

// Children inherit exactly the handles named here; without the list a child started at the
// same moment by another thread could inherit this run's pipe ends and keep them open.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // This call only reports the size one attribute needs; it returns failure by design, so its
    // result is ignored.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ok_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
          UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  // Null when initialising or updating the list failed, so a caller sees no list instead of a
  // half-built one.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ok_ ? list_ : nullptr; }

 private:
  // Kept as a member because the attribute list points into this array instead of copying it, so
  // the array must live as long as list_.
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

}  // namespace velocis::win32
