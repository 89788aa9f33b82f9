// What one listen at 8 data bits without parity says of each format: bytes
// worked out by hand for each format's bit 7, whole frames only where every
// byte fits, and the messages the command gives.
#include "read/detect_evidence.h"

#include <gtest/gtest.h>

#include <string>

#include "read/detect_report.h"

namespace sd::read {
namespace {

// A frame's bytes with bit 7 as `format` puts it there: E even parity, O odd,
// 1 always set, 0 as sent.
std::string As(const std::string& text, char format) {
  std::string out;
  for (char c : text) {
    const bool odd = (__builtin_popcount(static_cast<unsigned char>(c)) & 1) != 0;
    const bool bit7 = format == 'E' ? odd : format == 'O' ? !odd : format == '1';
    out.push_back(static_cast<char>((c & 0x7F) | (bit7 ? 0x80 : 0)));
  }
  return out;
}

const std::string kFrame =
    "\x02"
    "4  001234000200\r";
const std::string kAnswer = "2 UC   12.34\r";
const std::string kPrintout = "\x02GROSS     12.34 lb\r\nTARE       2.00 lb\r\n";

TEST(DetectEvidence, EachFormatReadsWholeFramesOnlyWhereEveryByteFitsItsBit7) {
  struct Case {
    const char* what;
    std::string bytes;
    char clear;  // the one format convincing: N (8N1), E, O, 7 (7N); '-' none
  };
  const Case cases[] = {
      {"8N1 frames", kFrame + kFrame, 'N'},
      {"7E1 frames", As(kFrame, 'E') + As(kFrame, 'E'), 'E'},
      {"7O1 frames", As(kFrame, 'O') + As(kFrame, 'O'), 'O'},
      {"7N2 frames", As(kFrame, '1') + As(kFrame, '1'), '7'},
      {"a 7O1 host answer", As(kAnswer, 'O'), 'O'},
      {"a 7E1 printout", As(kPrintout, 'E'), 'E'},
      {"one parity error breaks the frame",
       As(kFrame.substr(0, 8), 'E') + As("0", 'O') + As(kFrame.substr(9), 'E'), '-'},
      {"framing errors (0x00) in every other byte",
       std::string("\x02\0"
                   "4\0 \0\r",
                   7),
       '-'},
      {"one short line of text", "OK\r", '-'},
  };
  for (const Case& c : cases) {
    const std::vector<Candidate> candidates = Weigh(c.bytes, {9600, 'N', 8, 1});
    ASSERT_EQ(candidates.size(), 4u);
    std::string convincing;
    for (const Candidate& k : candidates) {
      if (!Convincing(k.evidence)) continue;
      convincing += k.line.dataBits == 8 ? 'N' : k.line.parity == 'N' ? '7' : k.line.parity;
    }
    EXPECT_EQ(convincing, c.clear == '-' ? "" : std::string(1, c.clear)) << c.what;
  }
}

TEST(DetectEvidence, TheMessagesForNothingAndForNoClearCandidate) {
  DetectResult nothing;
  nothing.outcome = DetectResult::Outcome::kNothing;
  nothing.elapsed = 10.04;  // the last wait ended a little late
  nothing.seconds = 10;
  EXPECT_EQ(DetectFailure(nothing),
            "nothing received in 10 s: is the instrument sending? (continuous output off? "
            "press Print)");
  DetectResult unclear;
  unclear.outcome = DetectResult::Outcome::kUnclear;
  unclear.elapsed = 6.5;
  unclear.seconds = 10;
  unclear.best = {{{4800, 'E', 7, 1}, Weigh("A\x80", {4800, 'N', 8, 1})[1].evidence}};
  EXPECT_EQ(DetectFailure(unclear),
            "no clear setting in 6.5 s: bytes came, but no setting alone gave whole frames; "
            "best 4800,E,7,1 (no whole frame, 1 of 2 bytes fit)");
  EXPECT_EQ(LineText({115200, 'N', 8, 2}), "115200,N,8,2");
}

}  // namespace
}  // namespace sd::read
