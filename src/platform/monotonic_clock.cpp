/*
 * Reads the steady clock as seconds, unaffected by wall-clock changes.
 */
#include "platform/monotonic_clock.h"

#include <chrono>

namespace sd::platform {

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace sd::platform
