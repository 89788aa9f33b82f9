#include "platform/headless_io.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/terminal.h"

namespace sd::platform {

HeadlessIo::HeadlessIo(System& sys)
    : sys_(sys),
      signals_(std::make_unique<SignalChannel>(EndingSignals(), std::vector<int>{SIGPIPE, SIGXFSZ},
                                               sys)) {}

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
    pollfd fds[3] = {{signals_->PollFd(), POLLIN, 0},
                     {watch_ != nullptr && watch_->HoldsLine() ? -1 : serialFd, POLLIN, 0},
                     {watchFd, watchFd >= 0 ? watch_->PollEvents() : short{0}, 0}};
    const int ready = PollOnce(sys_, fds, 3, PollTimeout(std::min(deadline, watchBy), now));
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if (fds[0].revents != 0) {
      for (int signal : signals_->Take()) throw Terminated{signal};
    }
    if (fds[2].revents != 0) {
      watch_->Service(fds[2].revents, Now());
      if (watch_->EndsWait()) return;
    }
    // Received bytes, a hang-up or an error of the device: the receiver's one
    // read takes the bytes or sees the end.
    if (fds[1].revents != 0) return;
  }
}

}  // namespace sd::platform
