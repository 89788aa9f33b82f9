/*
 * Decodes status responses written out by hand and checks the result at three levels: the separate
 * conditions, the three sentences built from them, and the refusal of a response too short to
 * decode. The sentences are compared for a response with every condition clear and one with all of
 * them set, so both wordings of each are covered.
 */
#include "protocol/status_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace sd {
namespace {

// Each condition by its name: set by its own bit alone, in the 5th (A) or
// the 6th (B) character; the other bits of the response leave it clear.
TEST(StatusBytes, EachConditionIsItsOwnBit) {
  struct Case {
    const char* name;
    char a;
    char b;
  };
  // Both characters start from 0x40 and add one bit: zero_captured is 0x40 + 0x20 = 0x60 in A,
  // with B left at 0x40.
  const Case cases[] = {
      {"net", 0x41, 0x40},        {"minus", 0x42, 0x40},      {"over_range", 0x44, 0x40},
      {"motion", 0x48, 0x40},     {"kg", 0x50, 0x40},         {"zero_captured", 0x60, 0x40},
      {"setpoint_1", 0x40, 0x41}, {"setpoint_2", 0x40, 0x42}, {"setpoint_3", 0x40, 0x44},
      {"setpoint_4", 0x40, 0x48},
  };
  for (const Case& c : cases) {
    // The std::string must come first, so that adding c.a and c.b appends characters instead of
    // moving a pointer.
    const auto status = DecodeStatusBytes(std::string("\x02"
                                                      "2UI") +
                                          c.a + c.b);
    ASSERT_TRUE(status.has_value());
    for (const StatusCondition& condition : kStatusConditions) {
      EXPECT_EQ(status->Has(condition), condition.name == std::string(c.name))
          << c.name << " " << condition.name;
    }
  }
}

TEST(StatusBytes, SentencesOfTheDescription) {
  const auto clear = DecodeStatusBytes(
      "\x02"
      "2UI@@");
  ASSERT_TRUE(clear.has_value());
  // 0x7F is 0x40 plus the six condition bits of A, and 0x4F is 0x40 plus the four setpoint bits of
  // B.
  const auto all = DecodeStatusBytes(
      "\x02"
      "2UI\x7F\x4F");
  ASSERT_TRUE(all.has_value());
  // Both wordings fill the same width inside the brackets, so the padding spaces are part of what
  // is compared.
  EXPECT_EQ(StatusSentences(*clear)[0],
            "[NO MOTION] condition, displaying [POSITIVE], [GROSS] weight.");
  EXPECT_EQ(StatusSentences(*all)[0],
            "[ MOTION  ] condition, displaying [ MINUS  ], [ NET ] weight.");
  EXPECT_EQ(StatusSentences(*clear)[1],
            "[lb] weight units, [ IN RANGE ] and zero [HAS NOT] been captured.");
  EXPECT_EQ(StatusSentences(*all)[1],
            "[kg] weight units, [OVER RANGE] and zero [  HAS  ] been captured.");
  EXPECT_EQ(StatusSentences(*clear)[2],
            "Setpoints  One: [OFF]  Two: [OFF]  Three: [OFF]  Four: [OFF]");
  EXPECT_EQ(StatusSentences(*all)[2],
            "Setpoints  One: [ON ]  Two: [ON ]  Three: [ON ]  Four: [ON ]");
  EXPECT_EQ(all->Word("kg"), "kg");
  EXPECT_EQ(clear->Word("kg"), "lb");
}

TEST(StatusBytes, FewerThanSixCharactersHoldNoStatusBytes) {
  for (const std::string line : {"",
                                 "\x02"
                                 "2UI@"})
    EXPECT_FALSE(DecodeStatusBytes(line)) << line;
}

}  // namespace
}  // namespace sd
