// Any bytes from a line with marked errors, in pieces: the decoder never
// gives more characters than came in, a stream without 0xFF comes through
// unchanged, and a literal 0xFF pair always decodes to one 0xFF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codecs/parity_mark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  sd::ParityMarkDecoder decoder;
  std::string out;
  std::size_t at = 0;
  sd::LineMark mark = sd::LineMark::kNone;
  while (at < raw.size() && mark == sd::LineMark::kNone) {
    const std::size_t n = 1 + (static_cast<unsigned char>(raw[at]) % 5);
    mark = decoder.Decode(raw.substr(at, n), out);
    at += n;
  }
  if (out.size() > size) std::abort();
  if (raw.find('\xFF') == std::string_view::npos && (mark != sd::LineMark::kNone || out != raw)) {
    std::abort();
  }
  std::string doubled;
  sd::ParityMarkDecoder literal;
  if (literal.Decode("\xFF\xFF", doubled) != sd::LineMark::kNone || doubled != "\xFF") std::abort();
  return 0;
}
