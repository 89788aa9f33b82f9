// FdOutput: the read command's records to a descriptor (standard output),
// each write finished whole whatever the reader's pace.
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace sd::platform {

class FdOutput {
 public:
  explicit FdOutput(int fd, System& sys = RealSystem()) : fd_(fd), sys_(sys) {}
  // 0, or the system's error number (EPIPE: the reader has gone).
  int Write(std::string_view bytes);

 private:
  int fd_;
  System& sys_;
};

// The wall-clock time now as the traffic log writes it: ISO 8601 local time
// with its offset, to the microsecond.
std::string WallStampNow();

// The same for a stream of records: the local time of a second is worked
// out once, and only the microseconds are written for each record in it.
class WallStamps {
 public:
  std::string Now();

 private:
  long long second_ = -1;
  std::string stamp_;  // the last stamp: its microseconds at kMicrosAt
};

}  // namespace sd::platform
