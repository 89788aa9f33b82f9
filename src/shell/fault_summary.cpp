/*
 * Collects the lines to tell at the end of a run: LineFor words a fault, and AddLine drops a line
 * already held.
 */
#include "shell/fault_summary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sd {

std::string FaultSummary::LineFor(const DeviceFault& fault) {
  const int error = fault.systemError();
  // Only a refused permission gets the advice, and only when both device and advice are known.
  if ((error == EACCES || error == EPERM) && !fault.device().empty() && !fault.advice().empty()) {
    return fault.device() + ": " + std::strerror(error) + ": " + fault.advice();
  }
  if (!fault.reason().empty()) return fault.reason();
  return "failure " + std::to_string(fault.code());
}

void FaultSummary::Add(const DeviceFault& fault) {
  AddLine(LineFor(fault));
}

void FaultSummary::AddLine(const std::string& line) {
  if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
}

}  // namespace sd
