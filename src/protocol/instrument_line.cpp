#include "protocol/instrument_line.h"

#include <algorithm>

namespace sd {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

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

namespace line_detail {

LineSpan FindLineFrom(std::string_view bytes, std::size_t maxBytes, std::size_t at) {
  const std::string_view window = bytes.substr(0, std::min(maxBytes, bytes.size()));
  // A NUL or an LF at `at` (none before it): the rest byte by byte, as
  // LineAssembler takes them.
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

}  // namespace line_detail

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
