#include "platform/signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace sd::platform {

namespace {

// The standard signals whose default is to end the process (with or without
// a core dump), SIGKILL, SIGPIPE and SIGXFSZ aside.
constexpr std::array<int, 20> kEndingStandardSignals = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};

}  // namespace

std::vector<int> EndingSignals() {
  std::vector<int> signals(kEndingStandardSignals.begin(), kEndingStandardSignals.end());
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

SignalChannel::SignalChannel(const std::vector<int>& signals, const std::vector<int>& ignored,
                             System& sys)
    : sys_(sys) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  if (const int error = sys_.SignalMask(SIG_BLOCK, &set, &previous_); error != 0) {
    throw std::system_error(error, std::generic_category(), "blocking signals");
  }
  fd_ = UniqueFd(sys_, sys_.SignalFd(set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd_.valid()) {
    const int error = errno;
    sys_.SignalMask(SIG_SETMASK, &previous_, nullptr);
    throw std::system_error(error, std::generic_category(), "signalfd");
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : ignored) {
    Ignored entry{signal, {}};
    if (sys_.SignalAction(signal, &ignore, &entry.previous) == 0) ignored_.push_back(entry);
  }
}

SignalChannel::~SignalChannel() {
  for (const Ignored& entry : ignored_) sys_.SignalAction(entry.signal, &entry.previous, nullptr);
  fd_.Reset();
  sys_.SignalMask(SIG_SETMASK, &previous_, nullptr);
}

void SignalChannel::ActOnDefault(int signal) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  // The default action, not a handler that a library may have set (ncurses
  // sets one for SIGTSTP that would stop the program with the terminal in
  // the program's own modes).
  struct sigaction byDefault {};
  struct sigaction previous {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sys_.SignalAction(signal, &byDefault, &previous);
  // Raised while blocked, it is delivered the moment it is let through.
  sys_.Kill(getpid(), signal);
  sys_.SignalMask(SIG_UNBLOCK, &one, nullptr);
  sys_.SignalMask(SIG_BLOCK, &one, nullptr);
  sys_.SignalAction(signal, &previous, nullptr);
}

std::vector<int> SignalChannel::Take() {
  std::vector<int> taken;
  signalfd_siginfo info;
  while (ReadSome(sys_, fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    taken.push_back(static_cast<int>(info.ssi_signo));
  }
  return taken;
}

}  // namespace sd::platform
