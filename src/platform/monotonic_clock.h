// The monotonic clock in seconds: the only clock the program reads.
#pragma once

namespace sd::platform {

double MonotonicSeconds();

}  // namespace sd::platform
