// Any host response as a status line: either no description (too short) or
// five lines of exactly 69 characters with their frame characters in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modes/host/read_status_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto lines = sd::BuildStatusDescription(line);
  if (!lines) {
    if (size >= 6) std::abort();
    return 0;
  }
  for (const auto& text : *lines) {
    if (text.size() != 69) std::abort();
  }
  if ((*lines)[1].front() != '\xBA' || (*lines)[1].back() != '\xBA') std::abort();
  return 0;
}
