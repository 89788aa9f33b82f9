#include "protocol/continuous_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace sd {
namespace {

TEST(InsertDecimalPoint, EveryCodeOnSixAndShorterFields) {
  struct Case {
    const char* field;
    int code;
    const char* result;
  };
  const Case cases[] = {
      {"123456", 0, "123456"},
      {"123456", 1, "123456"},
      {"123456", 2, "123456"},
      {"123456", 3, "12345.6"},
      {"123456", 4, "1234.56"},
      {"123456", 5, "123.456"},
      {"123456", 6, "12.3456"},
      {"123456", 7, "1.23456"},
      {" 12 4A", 5, " 12. 4A"},
      // A field that ends in a point is shown as received: no second point.
      {"12345.", 3, "12345."},
      {"12345.", 4, "12345."},
      {"12345.", 7, "12345."},
      {"1234.", 3, "1234."},
      {"12.", 5, "12."},
      {"1.3456", 3, "1.345.6"},
      // A field cut short keeps the point code - 2 digits from its right end
      // and repeats no digit; with no digit left before the point it is shown
      // as received.
      {"1234", 0, "1234"},
      {"1234", 2, "1234"},
      {"1234", 3, "123.4"},
      {"1234", 4, "12.34"},
      {"1234", 5, "1.234"},
      {"1234", 6, "1234"},
      {"1234", 7, "1234"},
      {"7", 3, "7"},
      {"7", 7, "7"},
      {"", 0, ""},
      {"", 3, ""},
      {"", 7, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsertDecimalPoint(c.field, c.code), c.result) << c.field << " " << c.code;
  }
}

// The conditions a frame's status bytes set, as letters: N net, - negative,
// O over capacity, M motion, K kg, P print.
std::string Conditions(const ContinuousFrame& f) {
  std::string set;
  for (const auto& [on, letter] : {std::pair{f.net, 'N'},
                                   {f.negative, '-'},
                                   {f.over, 'O'},
                                   {f.motion, 'M'},
                                   {f.kg, 'K'},
                                   {f.print, 'P'}}) {
    if (on) set += letter;
  }
  return set;
}

TEST(DecodeContinuousFrame, StatusBytesGiveConditionsSignAndPoint) {
  struct Case {
    std::string line;
    const char* weight;
    const char* tare;
    const char* conditions;
    int code;
    const char* weightField;
    const char* tareField;
  };
  const Case cases[] = {
      // Code 4; net (bit 0) in lb.
      {"4! 001234000050", " 0012.34", "0000.50", "N", 4, "001234", "000050"},
      // Negative (bit 1), kg (bit 4), gross.
      {"42 001234000050", "-0012.34", "0000.50", "-K", 4, "001234", "000050"},
      // Print (status byte C bit 3).
      {"4!(001234000050", " 0012.34", "0000.50", "NP", 4, "001234", "000050"},
      // Over capacity (bit 2) and motion (bit 3), gross, lb; code 7.
      {"7, 001234000050", " 0.01234", "0.00050", "OM", 7, "001234", "000050"},
      // Every flag at once; code 0.
      {"0?\xFF"
       "001234000050",
       "-001234", "000050", "N-OMKP", 0, "001234", "000050"},
      // Only bits 0 to 2 of status byte A make the code: 'G' is 0x47, code 7.
      {"G  123456654321", " 1.23456", "6.54321", "", 7, "123456", "654321"},
      // Code 2: no point.
      {"2  123456654321", " 123456", "654321", "", 2, "123456", "654321"},
      // Characters after the tare are ignored.
      {"3  123456654321XYZ", " 12345.6", "65432.1", "", 3, "123456", "654321"},
      // Status bits outside the flags are ignored.
      {"\x08\xE0\xF7"
       "000001000002",
       " 000001", "000002", "", 0, "000001", "000002"},
      // Fields cut short by the end of the line.
      {"4  0012340000", " 0012.34", "00.00", "", 4, "001234", "0000"},
      {"4  001234", " 0012.34", "", "", 4, "001234", ""},
      {"4  00", " 00", "", "", 4, "00", ""},
      {"4! ", " ", "", "N", 4, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<ContinuousFrame> frame = DecodeContinuousFrame(c.line);
    ASSERT_TRUE(frame.has_value()) << c.line;
    EXPECT_EQ(frame->weightText, c.weight) << c.line;
    EXPECT_EQ(frame->tareText, c.tare) << c.line;
    EXPECT_EQ(Conditions(*frame), c.conditions) << c.line;
    EXPECT_EQ(frame->decimalCode, c.code) << c.line;
    EXPECT_EQ(frame->weightField, c.weightField) << c.line;
    EXPECT_EQ(frame->tareField, c.tareField) << c.line;
  }
}

TEST(DecodeContinuousFrame, LineTooShortForTheStatusBytesIsNoFrame) {
  for (const std::string line : {"", "4", "4!"}) {
    EXPECT_FALSE(DecodeContinuousFrame(line).has_value()) << line.size();
  }
  EXPECT_TRUE(DecodeContinuousFrame("4! ").has_value());
}

}  // namespace
}  // namespace sd
