#include "platform/poll_set.h"

#include <poll.h>

#include <cerrno>
#include <system_error>

namespace sd::platform {

namespace {

// poll(2)'s event bits and epoll's have the same values for these, but the
// translation is spelled out so that nothing rests on it.
std::uint32_t ToEpoll(short events) {
  std::uint32_t out = 0;
  if ((events & POLLIN) != 0) out |= EPOLLIN;
  if ((events & POLLOUT) != 0) out |= EPOLLOUT;
  if ((events & POLLPRI) != 0) out |= EPOLLPRI;
  return out;
}

short ToPoll(std::uint32_t events) {
  short out = 0;
  if ((events & EPOLLIN) != 0) out |= POLLIN;
  if ((events & EPOLLOUT) != 0) out |= POLLOUT;
  if ((events & EPOLLPRI) != 0) out |= POLLPRI;
  if ((events & EPOLLERR) != 0) out |= POLLERR;
  if ((events & EPOLLHUP) != 0) out |= POLLHUP;
  return out;
}

}  // namespace

PollSet::PollSet(System& sys) : sys_(sys), epoll_(sys, sys.EpollCreate()) {
  if (!epoll_.valid()) throw std::system_error(errno, std::generic_category(), "epoll");
  closesSeen_ = DescriptorsClosed();
}

void PollSet::Watch(std::size_t slot, int fd, short events, bool foreign) {
  Slot& s = slots_[slot];
  s.fd = fd;
  s.events = events;
  s.foreign = foreign;
}

void PollSet::Register(std::size_t slot) {
  Slot& s = slots_[slot];
  epoll_event event{};
  event.events = ToEpoll(s.events);
  event.data.u64 = slot;
  // A foreign descriptor still registered under its number takes its events
  // in one call; one its owner closed is gone from the set and added anew.
  if (s.foreign && s.fd >= 0 && s.registered == s.fd &&
      sys_.EpollControl(epoll_.get(), EPOLL_CTL_MOD, s.fd, &event) == 0) {
    s.registeredEvents = s.events;
    return;
  }
  if (s.registered >= 0) {
    // Gone already when its descriptor was closed: the kernel drops a closed
    // file from the set by itself.
    sys_.EpollControl(epoll_.get(), EPOLL_CTL_DEL, s.registered, nullptr);
    s.registered = -1;
  }
  s.refused = 0;
  if (s.fd < 0) return;
  int result = sys_.EpollControl(epoll_.get(), EPOLL_CTL_ADD, s.fd, &event);
  if (result != 0 && errno == EEXIST) {
    result = sys_.EpollControl(epoll_.get(), EPOLL_CTL_MOD, s.fd, &event);
  }
  if (result == 0) {
    s.registered = s.fd;
    s.registeredEvents = s.events;
    return;
  }
  // What poll(2) reports for it at once, every time: a descriptor that is not
  // open is invalid; one that cannot be waited for (a plain file) is always
  // ready.
  s.refused = errno == EPERM ? static_cast<short>(s.events & (POLLIN | POLLOUT)) : short{POLLNVAL};
}

int PollSet::Wait(long long timeoutMicros) {
  const std::uint64_t closes = DescriptorsClosed();
  const bool reopened = closes != closesSeen_;
  closesSeen_ = closes;
  bool refused = false;
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& s = slots_[i];
    s.revents = 0;
    if (reopened || s.foreign || s.fd != s.registered ||
        (s.fd >= 0 && s.events != s.registeredEvents)) {
      Register(i);
    }
    if (s.fd >= 0 && s.refused != 0) refused = true;
  }
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
  timeout.tv_nsec = static_cast<long>(timeoutMicros % 1000000) * 1000;
  epoll_event events[kSlots];
  const timespec zero{};
  const int n = sys_.EpollWait(epoll_.get(), events, static_cast<int>(kSlots),
                               refused             ? &zero
                               : timeoutMicros < 0 ? nullptr
                                                   : &timeout);
  if (n < 0) return errno == EINTR ? 0 : -1;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t slot = events[k].data.u64;
    if (slot < kSlots) slots_[slot].revents |= ToPoll(events[k].events);
  }
  int ready = 0;
  for (Slot& s : slots_) {
    if (s.fd >= 0) s.revents |= s.refused;
    if (s.revents != 0) ++ready;
  }
  return ready;
}

}  // namespace sd::platform
