// Any text as a traffic log to replay: the reader never fails but by its
// refusal, and the bursts it gives are in order from time 0, each at least a
// byte, two hex digits of the log a byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/replay_instrument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto bursts = sd::sim::ParseReplayLog(log, error);
  if (!bursts) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  double last = 0;
  std::size_t bytes = 0;
  for (const sd::sim::ReplayBurst& burst : *bursts) {
    if (burst.bytes.empty() || !(burst.at >= last)) std::abort();
    last = burst.at;
    bytes += burst.bytes.size();
  }
  if (!bursts->empty() && (*bursts)[0].at != 0) std::abort();
  if (2 * bytes > size) std::abort();
  return 0;
}
