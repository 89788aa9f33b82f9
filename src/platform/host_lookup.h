// HostLookup: finds the addresses of a host name without holding up the
// program, however slow the name server: a child process asks the system
// (getaddrinfo), writes what it found to a pipe and ends, and the program
// waits for the pipe among its other descriptors. Stopping a lookup under
// way kills the child; either way the child is reaped, never left behind.
// A child that cannot be started, or ends without an answer, is a failed
// lookup with the reason.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/net_address.h"
#include "platform/system.h"
#include "platform/unique_fd.h"

namespace sd::platform {

class HostLookup {
 public:
  enum class State { kIdle, kPending, kFound, kFailed };

  explicit HostLookup(System& sys) : sys_(sys) {}
  ~HostLookup() { Stop(); }
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Starts looking up `host` for the TCP port `port` (a number).
  void Start(const std::string& host, const std::string& port);
  // Takes what the child has written so far: kPending until its answer is
  // whole, then kFound or kFailed.
  State Poll();
  // Kills a child still at work and reaps it; nothing when none is.
  void Stop();

  State state() const { return state_; }
  // Readable when the child has written or ended; -1 unless pending.
  int PollFd() const { return state_ == State::kPending ? fd_.get() : -1; }
  // What was found, when kFound; may be empty.
  std::vector<NetAddress>& addresses() { return addresses_; }
  // The system's reason, when kFailed ("Name or service not known").
  const std::string& reason() const { return reason_; }

 private:
  void Fail(std::string reason);
  void Parse();
  void Reap();

  System& sys_;
  State state_ = State::kIdle;
  pid_t child_ = -1;
  UniqueFd fd_;
  std::string received_;
  std::vector<NetAddress> addresses_;
  std::string reason_;
};

}  // namespace sd::platform
