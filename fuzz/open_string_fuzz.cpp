// Any text as an open string: the parser either refuses it or gives settings
// the channel can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "port/open_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto options = sd::ParseOpenString(text);
  if (!options) return 0;
  const sd::LineSettings& line = options->line;
  const bool sane = (options->comPort == 1 || options->comPort == 2) && line.baud > 0 &&
                    (line.dataBits == 7 || line.dataBits == 8) &&
                    (line.stopBits == 1 || line.stopBits == 2) &&
                    !(line.dataBits == 8 && line.parity != 'N') && options->ctsTimeoutMs >= 0 &&
                    options->dsrTimeoutMs >= 0 && options->cdTimeoutMs >= 0;
  if (!sane) std::abort();
  return 0;
}
