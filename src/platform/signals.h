// SignalChannel: takes the signals the program must answer (ending it or
// resizing the display) off their default actions and delivers them through
// a descriptor that the wait polls beside the keyboard and the serial device.
// The signals are blocked for the calling thread and the threads it starts
// afterwards, so build it before any thread. The destructor gives back the
// signal mask it found.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <vector>

#include "platform/sys_calls.h"

namespace sd::platform {

class SignalChannel {
 public:
  // Throws std::system_error when the descriptor cannot be made.
  SignalChannel(std::initializer_list<int> signals, const SysCalls& sys);
  ~SignalChannel();
  SignalChannel(const SignalChannel&) = delete;
  SignalChannel& operator=(const SignalChannel&) = delete;

  int PollFd() const { return fd_; }
  // The signals that arrived since the last call, oldest first; never blocks.
  std::vector<int> Take();

 private:
  const SysCalls& sys_;
  sigset_t previous_;
  int fd_ = -1;
};

}  // namespace sd::platform
