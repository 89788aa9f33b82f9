// FdOutput: the read command's records to a descriptor (standard output),
// each write finished whole whatever the reader's pace.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys_calls.h"

namespace sd::platform {

class FdOutput {
 public:
  explicit FdOutput(int fd, const SysCalls& sys = RealSysCalls()) : fd_(fd), sys_(sys) {}
  // 0, or the system's error number (EPIPE: the reader has gone).
  int Write(std::string_view bytes);

 private:
  int fd_;
  const SysCalls& sys_;
};

// The wall-clock time now as the traffic log writes it: ISO 8601 local time
// with its offset, to the microsecond.
std::string WallStampNow();

}  // namespace sd::platform
