// SignalChannel: takes the signals the program must answer (ending it or
// resizing the display) off their default actions and delivers them through
// a descriptor that the wait polls beside the keyboard and the serial device,
// and sets the ones it must not die of to be ignored. The signals are blocked
// for the calling thread and the threads it starts afterwards, so build it
// before any thread. The destructor gives back the signal mask and the
// actions it found.
#pragma once

#include <signal.h>

#include <vector>

#include "platform/system.h"
#include "platform/unique_fd.h"

namespace sd::platform {

// Every signal whose default action ends the process and that a program may
// take (all but SIGKILL), the real-time ones included, except SIGPIPE and
// SIGXFSZ: a write to a reader that has gone fails with EPIPE, and one past
// the file-size limit (the traffic log) with EFBIG, and is handled there.
// A fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL raised by an
// instruction) cannot be held back and still ends it at once; sent from
// outside, these come through the channel like the others.
std::vector<int> EndingSignals();

class SignalChannel {
 public:
  // Throws std::system_error when the descriptor cannot be made.
  SignalChannel(const std::vector<int>& signals, const std::vector<int>& ignored, System& sys);
  ~SignalChannel();
  SignalChannel(const SignalChannel&) = delete;
  SignalChannel& operator=(const SignalChannel&) = delete;

  int PollFd() const { return fd_.get(); }
  // The signals that arrived since the last call, oldest first; never blocks.
  std::vector<int> Take();
  // Lets `signal` (SIGTSTP) take its default action on the process, which
  // stops it; returns once the process goes on (SIGCONT), or at once where
  // the stop does not happen (the signal ignored, or no shell to come back to).
  void ActOnDefault(int signal);

 private:
  struct Ignored {
    int signal;
    struct sigaction previous;
  };

  System& sys_;
  sigset_t previous_;
  std::vector<Ignored> ignored_;
  UniqueFd fd_;
};

}  // namespace sd::platform
