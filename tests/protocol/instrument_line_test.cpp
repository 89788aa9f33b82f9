#include "protocol/instrument_line.h"

#include <gtest/gtest.h>

#include <string>

namespace sd {
namespace {

// What LineAssembler makes of the line at the front of `bytes`, at most
// `maxBytes` bytes taken: the line FindLine must find without assembling it.
struct Assembled {
  bool whole = false;
  std::size_t taken = 0;
  bool complete = false;
  std::string text;
};

Assembled Assemble(const std::string& bytes, std::size_t maxBytes) {
  LineAssembler assembler;
  for (std::size_t taken = 0; taken < maxBytes; ++taken) {
    if (taken == bytes.size()) return {};
    if (assembler.Take(bytes[taken])) return {true, taken + 1, true, assembler.Release()};
  }
  return {true, maxBytes, false, assembler.Release()};
}

// Every place a line's end or a byte that changes it can stand in a line
// (the first eight bytes, the next eight, the rest), among bytes that differ
// from CR, LF and NUL in one bit or in the high bit only, found where the
// assembler finds it.
TEST(FindLine, FindsTheLineTheAssemblerPutsTogether) {
  const std::string marks[] = {"\r",  "\n", std::string(1, '\0'), "\n\r", std::string("\n\0\r", 3),
                               "\r\n"};
  const std::string fillers[] = {"A", "\x8D", "\x8A", "\x80", "\x0C", "\x01", "\xFF"};
  const std::string ends[] = {"", "XY\r", "\r\r"};
  for (const std::size_t maxBytes : {std::size_t{64}, std::size_t{12}, std::size_t{0}}) {
    for (const std::string& mark : marks) {
      for (const std::string& filler : fillers) {
        for (std::size_t at = 0; at <= 20; ++at) {
          for (const std::string& end : ends) {
            std::string bytes;
            for (std::size_t i = 0; i < at; ++i) bytes += filler;
            bytes += mark + std::string(5, filler[0]) + end;
            const Assembled want = Assemble(bytes, maxBytes);
            const LineSpan span = FindLine(bytes, maxBytes);
            std::string text = "left over";
            if (span.whole) LineText(span, text);
            const std::string name =
                testing::PrintToString(bytes) + " max " + std::to_string(maxBytes);
            ASSERT_EQ(span.whole, want.whole) << name;
            if (!want.whole) continue;
            EXPECT_EQ(span.taken, want.taken) << name;
            EXPECT_EQ(span.complete, want.complete) << name;
            EXPECT_EQ(text, want.text) << name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace sd
