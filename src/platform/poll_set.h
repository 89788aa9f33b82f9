// PollSet: the one wait's descriptors, kept registered with the kernel (an
// epoll set) from one wait to the next instead of being handed over and
// polled anew on every wait. Each slot holds one descriptor and the events
// asked of it; a slot whose descriptor or events change is registered again
// before the next wait, and so is every slot after any descriptor of the
// process was closed through the system-call seam, since a descriptor closed
// and opened again under the same number leaves the kernel's set without it.
// A descriptor whose owner closes it outside the seam (a library's socket)
// goes in a slot marked `foreign`, registered again before every wait. What a
// wait reports per slot are poll(2)'s events: POLLIN, POLLOUT, POLLERR,
// POLLHUP, and POLLNVAL for a descriptor that is not open.
#pragma once

#include <sys/epoll.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/system.h"
#include "platform/unique_fd.h"

namespace sd::platform {

class PollSet {
 public:
  static constexpr std::size_t kSlots = 3;

  // Throws std::system_error when the kernel gives no epoll set.
  explicit PollSet(System& sys);

  // Slot `slot` watches `fd` (-1: nothing) for `events` (POLLIN, POLLOUT; 0
  // for hang-ups and errors only) from the next wait on.
  void Watch(std::size_t slot, int fd, short events, bool foreign = false);

  // Waits up to `timeoutMicros` microseconds (-1: no limit) for an event of
  // a watched descriptor. Returns how many slots have events (0 on a
  // time-out or an interruption by a signal), -1 with errno on a failure;
  // Events(slot) tells each slot's.
  int Wait(long long timeoutMicros);
  short Events(std::size_t slot) const { return slots_[slot].revents; }

 private:
  struct Slot {
    int fd = -1;
    short events = 0;
    bool foreign = false;
    int registered = -1;  // the descriptor the kernel's set holds for the slot
    short registeredEvents = 0;
    short refused = 0;  // the kernel would not take it: what poll reports for it at once
    short revents = 0;
  };
  void Register(std::size_t slot);

  System& sys_;
  UniqueFd epoll_;
  std::array<Slot, kSlots> slots_{};
  std::uint64_t closesSeen_ = 0;
};

}  // namespace sd::platform
