// FaultSummary: what the program tells on stderr when it ends, after the
// terminal is given back: each distinct fault of the run with its device and
// the system's reason, in the order they first happened. The screen shows only
// "CAN'T OPEN COM PORT" and its like; this is where the reason reaches the
// user, with what to do about a port the user may not open.
#pragma once

#include <string>
#include <vector>

#include "port/device_fault.h"

namespace sd {

class FaultSummary {
 public:
  void Add(const DeviceFault& fault);
  // Other lines for the end (a traffic log that stopped, for instance).
  void AddLine(const std::string& line);
  const std::vector<std::string>& Lines() const { return lines_; }

  // The line for one fault.
  static std::string LineFor(const DeviceFault& fault);

 private:
  std::vector<std::string> lines_;
};

}  // namespace sd
