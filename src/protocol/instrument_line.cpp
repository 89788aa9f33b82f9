#include "protocol/instrument_line.h"

#include <algorithm>
#include <cstring>

namespace sd {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

const char* Find(std::string_view bytes, char byte) {
  return bytes.empty() ? nullptr
                       : static_cast<const char*>(std::memchr(bytes.data(), byte, bytes.size()));
}

LineSpan Ended(std::string_view bytes, std::size_t taken, bool complete) {
  LineSpan span;
  span.whole = true;
  span.taken = taken;
  span.complete = complete;
  span.bytes = bytes.substr(0, complete ? taken - 1 : taken);
  span.plain = Find(span.bytes, '\0') == nullptr;
  return span;
}

}  // namespace

LineSpan FindLine(std::string_view bytes, std::size_t maxBytes) {
  const std::string_view window = bytes.substr(0, std::min(maxBytes, bytes.size()));
  // The common line: its first CR with no LF before it ends it (a NUL does
  // not hold a CR back, it is only dropped from the text).
  if (const char* cr = Find(window, kCr); cr != nullptr) {
    const auto at = static_cast<std::size_t>(cr - window.data());
    if (Find(window.substr(0, at), kLf) == nullptr) return Ended(bytes, at + 1, true);
  }
  // An LF before it: byte by byte, as LineAssembler takes them.
  bool afterLf = false;
  for (std::size_t at = 0; at < window.size(); ++at) {
    const char byte = window[at];
    if (byte == '\0') continue;
    if (byte == kCr && !afterLf) return Ended(bytes, at + 1, true);
    afterLf = byte == kLf;
  }
  if (window.size() < maxBytes) return {};  // the rest has not come yet
  return Ended(bytes, maxBytes, false);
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
