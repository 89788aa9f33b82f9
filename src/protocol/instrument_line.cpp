#include "protocol/instrument_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace sd {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The bytes that end a line or change how it is put together.
constexpr std::array<bool, 256> kMarks = [] {
  std::array<bool, 256> marks{};
  marks['\r'] = true;
  marks['\n'] = true;
  marks['\0'] = true;
  return marks;
}();

// Where the first CR, LF or NUL of `bytes` is (its size where there is none),
// eight bytes at a time: a frame is a few dozen bytes, shorter than a library
// search takes to start.
std::size_t FirstMark(std::string_view bytes) {
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // The high bit of each zero byte, and maybe of bytes above one: the
    // lowest bit set is the first zero byte.
    const auto zeros = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      const std::uint64_t marks =
          zeros(word) | zeros(word ^ (kOnes * '\r')) | zeros(word ^ (kOnes * '\n'));
      if (marks != 0) return at + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  while (at < bytes.size() && !kMarks[static_cast<unsigned char>(bytes[at])]) ++at;
  return at;
}

LineSpan Ended(std::string_view bytes, std::size_t taken, bool complete, bool plain) {
  LineSpan span;
  span.whole = true;
  span.taken = taken;
  span.complete = complete;
  span.bytes = bytes.substr(0, complete ? taken - 1 : taken);
  span.plain = plain;
  return span;
}

}  // namespace

LineSpan FindLine(std::string_view bytes, std::size_t maxBytes) {
  const std::string_view window = bytes.substr(0, std::min(maxBytes, bytes.size()));
  // The common line, with no NUL or LF before its CR.
  std::size_t at = FirstMark(window);
  if (at < window.size() && window[at] == kCr) return Ended(bytes, at + 1, true, true);
  // A NUL or an LF: the rest byte by byte, as LineAssembler takes them.
  bool afterLf = false;
  bool plain = true;
  for (; at < window.size(); ++at) {
    const char byte = window[at];
    if (byte == '\0') {
      plain = false;
      continue;
    }
    if (byte == kCr && !afterLf) return Ended(bytes, at + 1, true, plain);
    afterLf = byte == kLf;
  }
  if (window.size() < maxBytes) return {};  // the rest has not come yet
  return Ended(bytes, maxBytes, false, plain);
}

void LineText(const LineSpan& span, std::string& text) {
  if (span.plain) {
    text.assign(span.bytes);
    return;
  }
  text.clear();
  for (const char byte : span.bytes) {
    if (byte != '\0') text.push_back(byte);
  }
}

}  // namespace sd
