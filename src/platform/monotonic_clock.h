// The machine's monotonic clock in seconds (steady_clock). System::Now()
// reads it, and every wait and deadline of platform/ and sim/ reads that, so
// that a test can hand in a clock of its own; tests that measure real time
// read it directly.
#pragma once

namespace sd::platform {

double MonotonicSeconds();

}  // namespace sd::platform
