// UniqueFd: the one owner of a descriptor, which it closes through the
// system-call seam when it goes or is reset. Move-only, so that no two
// owners can close the same descriptor; -1 while it owns none.
#pragma once

#include "platform/system.h"

namespace sd::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  UniqueFd(System& sys, int fd) : sys_(&sys), fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : sys_(other.sys_), fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      sys_ = other.sys_;
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor now (the result of close(2); 0 when there was none).
  int Reset() {
    if (fd_ < 0) return 0;
    const int fd = Release();
    return sys_->Close(fd);
  }

 private:
  System* sys_ = nullptr;
  int fd_ = -1;
};

}  // namespace sd::platform
