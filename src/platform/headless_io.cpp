#include "platform/headless_io.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/terminal.h"

namespace sd::platform {

namespace {
// The wait's descriptors, each in a slot of its own.
constexpr std::size_t kSignalSlot = 0;
constexpr std::size_t kSerialSlot = 1;
constexpr std::size_t kWatchSlot = 2;
}  // namespace

HeadlessIo::HeadlessIo(System& sys)
    : sys_(sys),
      signals_(std::make_unique<SignalChannel>(EndingSignals(), std::vector<int>{SIGPIPE, SIGXFSZ},
                                               sys)),
      polls_(sys) {}

double HeadlessIo::Now() {
  return sys_.Now();
}

void HeadlessIo::Wait(double deadline, int serialFd) {
  for (bool first = true;; first = false) {
    const double now = Now();
    if (!first && now >= deadline) return;
    const int watchFd = watch_ != nullptr ? watch_->PollFd() : -1;
    const double watchBy = watch_ != nullptr ? watch_->WakeBy() : kForever;
    if (watch_ != nullptr && now >= watchBy) {
      watch_->Service(0, now);
      if (watch_->EndsWait()) return;
      continue;
    }
    const int lineFd = watch_ != nullptr && watch_->HoldsLine() ? -1 : serialFd;
    polls_.Watch(kSignalSlot, signals_->PollFd(), POLLIN);
    polls_.Watch(kSerialSlot, lineFd, POLLIN);
    // The watched client's library opens and closes its socket itself.
    polls_.Watch(kWatchSlot, watchFd, watchFd >= 0 ? watch_->PollEvents() : short{0}, true);
    const int ready = polls_.Wait(SlackFreeTimeout(PollTimeout(std::min(deadline, watchBy), now)));
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if (polls_.Events(kSignalSlot) != 0) {
      for (int signal : signals_->Take()) throw Terminated{signal};
    }
    if (watchFd >= 0 && polls_.Events(kWatchSlot) != 0) {
      watch_->Service(polls_.Events(kWatchSlot), Now());
      if (watch_->EndsWait()) return;
    }
    // Received bytes, a hang-up or an error of the device: the receiver's one
    // read takes the bytes or sees the end.
    if (lineFd >= 0 && polls_.Events(kSerialSlot) != 0) return;
  }
}

}  // namespace sd::platform
