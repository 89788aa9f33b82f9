/*
 * Checks how device faults become one-line messages and how a summary gathers them. LineFor turns
 * a single fault into its line; Add collects faults and Lines gives back their lines without
 * repeats.
 */
#include "shell/fault_summary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace sd {
namespace {

// One fault and the exact line expected for it; the name only labels a failed check.
struct Case {
  const char* name;
  DeviceFault fault;
  const char* line;
};

// The line is built from device, reason and advice only when the fault carries advice, as in the
// first two cases. Without it the fault's own text is used as it stands, even when a device and an
// error number are given. An empty text would leave a blank line, so the code is shown instead:
// "failure 0".
TEST(FaultSummary, EachFaultIsOneLineWithItsDeviceAndTheSystemsReason) {
  const Case cases[] = {
      {"no permission: what to do",
       DeviceFault(kDeviceUnavailable, "COM1 (/dev/ttyUSB0): cannot open (Permission denied)",
                   "COM1 (/dev/ttyUSB0)", EACCES,
                   "add your user to the dialout group (sudo adduser $USER dialout) and log in "
                   "again"),
       "COM1 (/dev/ttyUSB0): Permission denied: add your user to the dialout group (sudo "
       "adduser $USER dialout) and log in again"},
      {"no permission for anyone but root",
       DeviceFault(kDeviceUnavailable, "COM1 (/dev/ttyS0): cannot open (Permission denied)",
                   "COM1 (/dev/ttyS0)", EACCES, "only root may open it"),
       "COM1 (/dev/ttyS0): Permission denied: only root may open it"},
      {"no permission and nothing known to do: the reason",
       DeviceFault(kDeviceUnavailable, "COM1 (/dev/ttyS0): cannot open (Permission denied)",
                   "COM1 (/dev/ttyS0)", EACCES),
       "COM1 (/dev/ttyS0): cannot open (Permission denied)"},
      {"missing: the reason as the system gave it",
       DeviceFault(kDeviceUnavailable, "COM2 (/dev/ttyS1): cannot open (No such file or directory)",
                   "COM2 (/dev/ttyS1)", ENOENT),
       "COM2 (/dev/ttyS1): cannot open (No such file or directory)"},
      {"a hang-up from the device", DeviceFault(kDeviceIoError, "COM1 (/dev/pts/3): hang-up"),
       "COM1 (/dev/pts/3): hang-up"},
      {"a failure with no text", DeviceFault(0, ""), "failure 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultSummary::LineFor(c.fault), c.line) << c.name;
}

// The two faults are added alternately, so a check against the previous fault alone would let the
// repeats through and give four lines, not two.
TEST(FaultSummary, AFaultThatComesAgainIsToldOnceInTheOrderFirstSeen) {
  FaultSummary summary;
  const DeviceFault missing(kDeviceUnavailable, "COM2 (/dev/ttyS1): cannot open (No such file)",
                            "COM2 (/dev/ttyS1)", ENOENT);
  const DeviceFault hangUp(kDeviceIoError, "COM1 (/dev/pts/3): hang-up");
  summary.Add(missing);
  summary.Add(hangUp);
  summary.Add(missing);
  summary.Add(hangUp);
  EXPECT_EQ(summary.Lines(), (std::vector<std::string>{FaultSummary::LineFor(missing),
                                                       FaultSummary::LineFor(hangUp)}));
}

}  // namespace
}  // namespace sd
