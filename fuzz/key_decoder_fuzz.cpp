// Any terminal input, fed in pieces at advancing times: the decoder gives
// only key texts the program knows (one byte, or 0 and a scan code), never a
// loose escape sequence, and its queue stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sd::KeyDecoder decoder;
  double now = 0;
  std::size_t at = 0;
  while (at < size) {
    // The first byte of each piece says how long it is and how much time passed.
    const std::size_t length = 1 + data[at] % 8;
    now += (data[at] >> 3) * 0.005;
    ++at;
    const std::size_t n = at + length <= size ? length : size - at;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n), now);
    at += n;
    decoder.Tick(now);
    if (decoder.Queued() > sd::KeyDecoder::kMaxQueued) std::abort();
    for (std::string key = decoder.Next(); !key.empty(); key = decoder.Next()) {
      if (key.size() > 2) std::abort();
      if (key.size() == 2 && key[0] != '\0') std::abort();
    }
  }
  decoder.Tick(now + 1.0);
  for (std::string key = decoder.Next(); !key.empty(); key = decoder.Next()) {
    if (key.size() > 2) std::abort();
  }
  if (decoder.HasKey()) std::abort();
  return 0;
}
