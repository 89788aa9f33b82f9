// Any terminal input, fed in pieces at advancing times: the decoder gives
// only key texts the program knows (one byte, or 0 and a scan code), never a
// loose escape sequence, and its queue stays bounded. Fed at one instant, the
// keys do not depend on how the bytes were cut into reads, nor on the reader
// feeding no more than Room() and reading only now and then: no key is lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

  // The same bytes at one instant: whole, then in reads cut by the bytes
  // themselves and bounded by Room(), a few keys read after each.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> whole;
  if (size <= sd::KeyDecoder::kMaxQueued - 2) {
    sd::KeyDecoder once;
    once.Feed(bytes, 0.0);
    once.Tick(1.0);
    for (std::string key = once.Next(); !key.empty(); key = once.Next()) whole.push_back(key);
  }
  std::vector<std::string> pieces;
  sd::KeyDecoder cut;
  for (std::size_t i = 0; i < size;) {
    const std::size_t n = std::min({std::size_t{1} + data[i] % 16u, cut.Room(), size - i});
    cut.Feed(bytes.substr(i, n), 0.0);
    i += n;
    if (cut.Queued() > sd::KeyDecoder::kMaxQueued) std::abort();
    for (int k = 0; k < 3 && cut.HasKey(); ++k) pieces.push_back(cut.Next());
  }
  cut.Tick(1.0);
  for (std::string key = cut.Next(); !key.empty(); key = cut.Next()) pieces.push_back(key);
  if (size <= sd::KeyDecoder::kMaxQueued - 2 && pieces != whole) std::abort();
  return 0;
}
