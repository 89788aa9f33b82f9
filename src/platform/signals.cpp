#include "platform/signals.h"

#include <sys/signalfd.h>

#include <cerrno>
#include <system_error>

namespace sd::platform {

SignalChannel::SignalChannel(std::initializer_list<int> signals, const SysCalls& sys) : sys_(sys) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  if (pthread_sigmask(SIG_BLOCK, &set, &previous_) != 0) {
    throw std::system_error(errno, std::generic_category(), "blocking signals");
  }
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    throw std::system_error(error, std::generic_category(), "signalfd");
  }
}

SignalChannel::~SignalChannel() {
  sys_.close(fd_);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::vector<int> SignalChannel::Take() {
  std::vector<int> taken;
  signalfd_siginfo info;
  while (ReadSome(sys_, fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    taken.push_back(static_cast<int>(info.ssi_signo));
  }
  return taken;
}

}  // namespace sd::platform
