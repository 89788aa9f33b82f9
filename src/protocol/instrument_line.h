// How an instrument's line is put together from the bytes of the line: every
// byte up to the line's CR, which ends it and is not kept. A NUL is dropped
// (an instrument pads with them); an LF stays in the line, and a CR right
// after an LF does not end it, so an LF CR line end is read as part of the line.
#pragma once

#include <cstddef>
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
// At most `maxBytes` bytes are looked at (NULs count).
LineSpan FindLine(std::string_view bytes, std::size_t maxBytes);
// The line's text, NULs dropped, into `text` (its room reused).
void LineText(const LineSpan& span, std::string& text);

}  // namespace sd
