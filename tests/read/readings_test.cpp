/*
 * Checks how the bytes of an instrument become a record, and how a record is written as JSON and
 * CSV. Continuous frames, host answers and printouts each have their own function, which puts the
 * fields of a RecordHead first and then those it finds in the bytes. NumberText decides whether
 * shown characters are a number; where they are not, the value is null and the text is kept beside
 * it. The last test reads new frames into an existing Reading and compares it with a fresh one.
 */
#include "read/readings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd::read {
namespace {

const RecordHead kHead{"2026-03-14T09:26:53.589793+01:00", "continuous", "/dev/ttyUSB0"};
// Written out by hand to match kHead, so the two must change together. It ends in a comma because
// the json of a case goes straight after it.
const std::string kHeadJson =
    R"("time":"2026-03-14T09:26:53.589793+01:00","instrument":"continuous","port":"/dev/ttyUSB0",)";

struct FrameCase {
  const char* name;
  // Three status bytes, then up to six bytes of weight and six of tare. The first byte places the
  // point: code 4 puts two digits after it, so 001234 is 0012.34 and a weight cut short to 0012 is
  // 00.12.
  std::string line;  // between STX and CR
  // Backslashes are escaped twice: the record turns ESC into \x1B and doubles a backslash, then
  // JSON doubles each of those. ESC so appears as \\x1B and one backslash as four.
  std::string json;  // the record after time, instrument and port
};

// Status byte A "4": code 4; B "!" net, "2" negative kg, "0"/" " nothing;
// C "(" print.
const FrameCase kFrames[] = {
    {"NetPounds", "4! 001234000050",
     R"("weight":12.34,"weight_text":" 0012.34","tare":0.50,"tare_text":"0000.50","unit":"lb",)"
     R"("mode":"net","over":false,"motion":false,"print":false,"decimal_code":4,)"
     R"("raw":"\\x024! 001234000050\\x0D")"},
    {"NegativeGrossKg", "42 001234000050",
     R"("weight":-12.34,"weight_text":"-0012.34","tare":0.50,"tare_text":"0000.50","unit":"kg",)"
     R"("mode":"gross","over":false,"motion":false,"print":false,"decimal_code":4,)"
     R"("raw":"\\x0242 001234000050\\x0D")"},
    {"OverMotionPrint", "3,(100000000000",
     R"("weight":10000.0,"weight_text":" 10000.0","tare":0.0,"tare_text":"00000.0","unit":"lb",)"
     R"("mode":"gross","over":true,"motion":true,"print":true,"decimal_code":3,)"
     R"("raw":"\\x023,(100000000000\\x0D")"},
    {"NoPointKeepsEveryDigit", "0  001000000010",
     R"("weight":1000,"weight_text":" 001000","tare":10,"tare_text":"000010","unit":"lb",)"
     R"("mode":"gross","over":false,"motion":false,"print":false,"decimal_code":0,)"
     R"("raw":"\\x020  001000000010\\x0D")"},
    {"CodeSevenAfterTheFirstDigit", "7  100000000001",
     R"("weight":1.00000,"weight_text":" 1.00000","tare":0.00001,"tare_text":"0.00001",)"
     R"("unit":"lb","mode":"gross","over":false,"motion":false,"print":false,"decimal_code":7,)"
     R"("raw":"\\x027  100000000001\\x0D")"},
    {"DashesAreNoNumber", "4  ------000000",
     R"("weight":null,"weight_text":" ----.--","tare":0.00,"tare_text":"0000.00","unit":"lb",)"
     R"("mode":"gross","over":false,"motion":false,"print":false,"decimal_code":4,)"
     R"("raw":"\\x024  ------000000\\x0D")"},
    {"CutShortAfterTheWeight", "4  001234",
     R"("weight":12.34,"weight_text":" 0012.34","tare":null,"tare_text":"","unit":"lb",)"
     R"("mode":"gross","over":false,"motion":false,"print":false,"decimal_code":4,)"
     R"("raw":"\\x024  001234\\x0D")"},
    {"CutShortInTheWeight", "4  0012",
     R"("weight":0.12,"weight_text":" 00.12","tare":null,"tare_text":"","unit":"lb",)"
     R"("mode":"gross","over":false,"motion":false,"print":false,"decimal_code":4,)"
     R"("raw":"\\x024  0012\\x0D")"},
    {"LineBytesEscaped", "4  00\x1b[2J\\000000",
     R"("weight":null,"weight_text":" 00\\x1B[.2J","tare":null,"tare_text":"\\\\000.00",)"
     R"("unit":"lb","mode":"gross","over":false,"motion":false,"print":false,"decimal_code":4,)"
     R"("raw":"\\x024  00\\x1B[2J\\\\000000\\x0D")"},
};

class FrameRecord : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameRecord, JsonAsTheFrameShowsIt) {
  const FrameCase& c = GetParam();
  const std::optional<Reading> reading = ContinuousReading(kHead, c.line);
  ASSERT_TRUE(reading.has_value());
  // Compared as text, since parsing would make 0.50 equal to 0.5 and lose the order of the fields.
  EXPECT_EQ(reading->record.JsonText(), "{" + kHeadJson + c.json + "}");
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameRecord, testing::ValuesIn(kFrames),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(FrameRecord, TooShortForTheStatusBytesIsNoReading) {
  // Three status bytes are the least a reading needs; with them it is made even when no weight
  // follows.
  EXPECT_FALSE(ContinuousReading(kHead, "4!").has_value());
  EXPECT_TRUE(ContinuousReading(kHead, "4! ").has_value());
}

TEST(FrameRecord, MotionTold) {
  // The "(" tells motion as the second status byte; as the third it tells print.
  EXPECT_TRUE(ContinuousReading(kHead, "4( 001234000050")->motion);
  EXPECT_FALSE(ContinuousReading(kHead, "4! 001234000050")->motion);
}

TEST(NumberText, TheInstrumentsDigits) {
  struct Case {
    std::string shown;
    std::optional<std::string> number;
  };
  // The result must be valid as a JSON number: leading zeros and a plus sign go, .5 gets a zero in
  // front and 12. loses its point, while the decimals shown stay, as in 0.00. Blanks may stand
  // before the number or after its sign, but not between digits.
  const Case cases[] = {
      {"  -12.34", "-12.34"}, {" 0012.34", "12.34"},   {"0000.00", "0.00"},
      {"  10.00", "10.00"},   {"-0000.50", "-0.50"},   {"001234", "1234"},
      {"000000", "0"},        {"- 12.5", "-12.5"},     {"+5", "5"},
      {".5", "0.5"},          {"12.", "12"},           {"------", std::nullopt},
      {"", std::nullopt},     {"   ", std::nullopt},   {"-", std::nullopt},
      {".", std::nullopt},    {"1.2.3", std::nullopt}, {"12a", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Number> number = NumberText(c.shown);
    EXPECT_EQ(number.has_value(), c.number.has_value()) << "'" << c.shown << "'";
    if (number && c.number) {
      EXPECT_EQ(number->text, *c.number) << "'" << c.shown << "'";
    }
  }
}

TEST(HostRecord, WeightsAndStatusAsTheHostDemoReadsThem) {
  const RecordHead head{"T", "host", "tcp://127.0.0.1:4001"};
  // Status A 0x7F: all of its conditions set; B 0x45: setpoints One and Three.
  const Reading reading =
      HostReading(head, '2', {"2 UC   -12.34", "2 UD    2.00", "2 UE  -14.34", "2 UI\x7f\x45"});
  EXPECT_EQ(reading.record.JsonText(),
            R"({"time":"T","instrument":"host","port":"tcp://127.0.0.1:4001","address":2,)"
            R"("gross":-12.34,"gross_text":"  -12.34","tare":2.00,"tare_text":"    2.00",)"
            R"("net":-14.34,"net_text":"  -14.34","unit":"kg","mode":"net","minus":true,)"
            R"("over_range":true,"motion":true,"zero_captured":true,"setpoint_1":true,)"
            R"("setpoint_2":false,"setpoint_3":true,"setpoint_4":false,)"
            R"("status":["[ MOTION  ] condition, displaying [ MINUS  ], [ NET ] weight.",)"
            R"("[kg] weight units, [OVER RANGE] and zero [  HAS  ] been captured.",)"
            R"("Setpoints  One: [ON ]  Two: [OFF]  Three: [ON ]  Four: [OFF]"],)"
            R"("status_text":"2 UI\\x7FE"})");
  EXPECT_TRUE(reading.motion);
}

TEST(HostRecord, ShortStatusAnswerGivesNullConditions) {
  // The last answer holds one status byte where two are needed, but the weights are still read.
  const Reading reading = HostReading({"T", "host", "p"}, '2', {"0.06", "x", "", "2 UI@"});
  const Record& r = reading.record;
  EXPECT_EQ(*r.Find("gross"), Value(Number{"0.06"}));
  EXPECT_EQ(*r.Find("tare"), Value(nullptr));
  EXPECT_EQ(*r.Find("net_text"), Value(std::string()));
  for (const char* name : {"mode", "minus", "motion", "unit", "setpoint_4", "status"}) {
    // The fields stay in the record as null, so Find has something to point to and the columns do
    // not change.
    EXPECT_EQ(*r.Find(name), Value(nullptr)) << name;
  }
  // This flag has no third state: motion that is not known counts as none, while the record has
  // null.
  EXPECT_FALSE(reading.motion);
}

TEST(PrintoutRecord, LinesInOrderAsJsonAndCsv) {
  const Record r = PrintoutRecord({"T", "indicator", "/dev/ttyUSB0"},
                                  {"GROSS     12.34 lb", "", "say \"hi\", \x07"});
  EXPECT_EQ(r.JsonText(), R"({"time":"T","instrument":"indicator","port":"/dev/ttyUSB0",)"
                          R"("lines":["GROSS     12.34 lb","","say \"hi\", \\x07"]})");
  EXPECT_EQ(r.CsvHeader(), "time,instrument,port,lines");
  // All lines share one quoted cell, joined by line feeds with the empty one kept, so a single CSV
  // row can span several lines of text.
  EXPECT_EQ(r.CsvRow(), "T,indicator,/dev/ttyUSB0,\"GROSS     12.34 lb\n\nsay \"\"hi\"\", \\x07\"");
}

TEST(Record, CsvCellsByKind) {
  Record r;
  r.Add("none", nullptr);
  r.Add("flag", false);
  r.Add("count", 7LL);
  r.Add("number", Number{"-0.50"});
  r.Add("plain", std::string("lb"));
  r.Add("comma", std::string("a,b"));
  EXPECT_EQ(r.CsvHeader(), "none,flag,count,number,plain,comma");
  // Null gives an empty cell, -0.50 keeps its last zero, and only the cell with a comma in it is
  // quoted.
  EXPECT_EQ(r.CsvRow(), ",false,7,-0.50,lb,\"a,b\"");
  EXPECT_EQ(r.JsonText(),
            R"({"none":null,"flag":false,"count":7,"number":-0.50,"plain":"lb","comma":"a,b"})");
}

// A reading set anew from frame after frame is the record that frame alone
// gives, whatever frame came before it.
TEST(FrameRecord, ReadAgainFromAnotherFrameIsThatFramesRecord) {
  std::optional<Reading> reading = ContinuousReading(kHead, kFrames[0].line);
  ASSERT_TRUE(reading.has_value());
  // The second round makes the first frame follow the last, so anything left over from the frame
  // before would show there too.
  for (int round = 0; round < 2; ++round) {
    for (const FrameCase& c : kFrames) {
      ASSERT_TRUE(RereadContinuous(*reading, "2026-01-02T03:04:05.000006+01:00", c.line)) << c.name;
      RecordHead head = kHead;
      // Only the time is given anew; instrument and port must still be those of the first reading.
      head.time = "2026-01-02T03:04:05.000006+01:00";
      const std::optional<Reading> alone = ContinuousReading(head, c.line);
      EXPECT_EQ(reading->record.JsonText(), alone->record.JsonText()) << c.name;
      EXPECT_EQ(reading->motion, alone->motion) << c.name;
    }
  }
  EXPECT_FALSE(RereadContinuous(*reading, kHead.time, "4!"));
}

}  // namespace
}  // namespace sd::read
