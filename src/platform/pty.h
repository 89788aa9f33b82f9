// Pty: a new pseudo-terminal pair. The master end is held here; the slave's
// path is what a program opens as its serial port. Throws std::system_error
// when the system has no pseudo-terminal to give.
#pragma once

#include <string>

#include "platform/system.h"
#include "platform/unique_fd.h"

namespace sd::platform {

class Pty {
 public:
  explicit Pty(System& sys = RealSystem());

  int master() const { return master_.get(); }
  const std::string& slavePath() const { return slavePath_; }
  // Hangs up the slave side: its reads end and its poll reports POLLHUP.
  void CloseMaster() { master_.Reset(); }

 private:
  std::string slavePath_;  // before master_, which the open fills it with
  UniqueFd master_;
};

}  // namespace sd::platform
