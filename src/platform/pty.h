// Pty: a new pseudo-terminal pair. The master end is held here; the slave's
// path is what a program opens as its serial port. Throws std::system_error
// when the system has no pseudo-terminal to give.
#pragma once

#include <string>

namespace sd::platform {

class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  // Hangs up the slave side: its reads end and its poll reports POLLHUP.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace sd::platform
