/*
 * Feeds a decoder raw serial input in which 0xFF is an escape, and checks both the characters it
 * delivers and the mark it returns. A doubled 0xFF stands for one literal 0xFF, 0xFF 0x00 and a
 * nonzero byte for a character error, and 0xFF 0x00 0x00 for a break. Since a read may end inside
 * such a sequence, the decoder carries the unfinished part over to its next call.
 */
#include "platform/codecs/parity_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> reads;  // the raw bytes of successive reads
  std::string data;                // the characters delivered before the mark
  LineMark mark;                   // the mark that ends the stream, if any
};

TEST(ParityMarkDecoder, DecodesMarkedStreamsAcrossReads) {
  using namespace std::string_literals;
  // Literals holding \x00 carry the s suffix, because a plain literal would be cut at its first
  // NUL when converted to std::string.
  const Case cases[] = {
      {"plain", {"12.5 kg\r"}, "12.5 kg\r", LineMark::kNone},
      {"doubled escape",
       {"A\xFF\xFF"
        "B"},
       "A\xFF"
       "B",
       LineMark::kNone},
      {"doubled escape split",
       {"A\xFF",
        "\xFF"
        "B"},
       "A\xFF"
       "B",
       LineMark::kNone},
      {"two escapes", {"\xFF\xFF\xFF\xFF"}, "\xFF\xFF", LineMark::kNone},
      {"character error",
       {"AB\xFF\x00"
        "CD"s},
       "AB",
       LineMark::kCharacterError},
      {"character error split", {"AB\xFF", "\x00"s, "C"}, "AB", LineMark::kCharacterError},
      {"break",
       {"AB\xFF\x00\x00"
        "CD"s},
       "AB",
       LineMark::kBreak},
      {"break split", {"AB\xFF\x00"s, "\x00"s}, "AB", LineMark::kBreak},
      {"escape after literal escape",
       {"\xFF\xFF\xFF\x00"
        "A"s},
       "\xFF",
       LineMark::kCharacterError},
      {"plain NUL kept",
       {"A\x00"
        "B"s},
       "A\x00"
       "B"s,
       LineMark::kNone},
      {"unmarked escape kept",
       {"\xFF"
        "A"},
       "\xFF"
       "A",
       LineMark::kNone},
  };
  for (const Case& c : cases) {
    // A fresh decoder for each case, so that no half-read escape leaks from one into the next.
    ParityMarkDecoder decoder;
    std::string data;
    LineMark mark = LineMark::kNone;
    for (const std::string& raw : c.reads) {
      // Decode appends, so data gathers the characters of all the reads so far.
      mark = decoder.Decode(raw, data);
      if (mark != LineMark::kNone) break;
    }
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(mark, c.mark) << c.name;
  }
}

// 0xFF, then 0x00, then Z arrive in three reads: the first two yield no mark, and Z settles it as
// a character error without being delivered itself.
TEST(ParityMarkDecoder, AnEscapeAtTheEndOfAReadWaitsForTheNext) {
  ParityMarkDecoder decoder;
  std::string data;
  EXPECT_EQ(decoder.Decode("A\xFF", data), LineMark::kNone);
  EXPECT_EQ(data, "A");
  EXPECT_EQ(decoder.Decode(std::string("\x00", 1), data), LineMark::kNone);
  EXPECT_EQ(data, "A");
  EXPECT_EQ(decoder.Decode("Z", data), LineMark::kCharacterError);
  EXPECT_EQ(data, "A");
}

}  // namespace
}  // namespace sd
