// How an instrument's line is put together from the bytes of the line: every
// byte up to the line's CR, which ends it and is not kept. A NUL is dropped
// (an instrument pads with them); an LF stays in the line, and a CR right
// after an LF does not end it, so an LF CR line end is read as part of the line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sd {

// An instrument that sends nothing for this long has stopped: no frame, no
// answer to a request, the end of a printout, a line cut off part-way.
inline constexpr double kSilenceTimeout = 1.0;

class LineAssembler {
 public:
  // Takes one byte of the line; true when it was the CR that ends it.
  bool Take(char byte) {
    if (byte == '\0') return false;
    if (byte == '\r' && !afterLf_) return true;
    afterLf_ = byte == '\n';
    text_.push_back(byte);
    return false;
  }
  const std::string& text() const { return text_; }
  // The line so far, and a fresh start.
  std::string Release() {
    afterLf_ = false;
    return std::move(text_);
  }

 private:
  std::string text_;
  bool afterLf_ = false;
};

// Where the line at the front of `bytes` ends, by the rules of LineAssembler,
// found without putting its text together: a stream of lines is looked at
// where it lies, and only the text wanted is copied.
struct LineSpan {
  // The line is all there: its CR came, or `maxBytes` bytes without one.
  bool whole = false;
  std::size_t taken = 0;  // the bytes it takes, its CR included
  bool complete = false;  // its CR ended it (false: the bound did)
  // The text: the bytes taken, less the CR that ended the line. NULs are
  // still among them where `plain` is false.
  std::string_view bytes;
  bool plain = false;  // no NUL in it: `bytes` is the line's text
};
namespace line_detail {

// Where the first CR, LF or NUL of `bytes` is (its size where there is none),
// eight bytes at a time: a frame is a few dozen bytes, shorter than a library
// search takes to start. Inline, since a stream of frames asks for every one.
inline std::size_t FirstMark(std::string_view bytes) {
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
  for (; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (byte == '\r' || byte == '\n' || byte == '\0') break;
  }
  return at;
}

// The rest of FindLine from the first NUL or LF at `at` of its window.
LineSpan FindLineFrom(std::string_view bytes, std::size_t maxBytes, std::size_t at);

}  // namespace line_detail

// The line at the front of `bytes`; at most `maxBytes` bytes are looked at
// (NULs count).
inline LineSpan FindLine(std::string_view bytes, std::size_t maxBytes) {
  // The common line, with no NUL or LF before its CR.
  const std::size_t window = maxBytes < bytes.size() ? maxBytes : bytes.size();
  const std::size_t at = line_detail::FirstMark(bytes.substr(0, window));
  if (at < window && bytes[at] == '\r') {
    LineSpan span;
    span.whole = true;
    span.taken = at + 1;
    span.complete = true;
    span.bytes = bytes.substr(0, at);
    span.plain = true;
    return span;
  }
  return line_detail::FindLineFrom(bytes, maxBytes, at);
}

// The line's text, NULs dropped, into `text` (its room reused).
void LineText(const LineSpan& span, std::string& text);

}  // namespace sd
