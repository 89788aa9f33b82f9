/*
 * Runs RunRead from end to end on a bench with a virtual clock and checks the records it writes,
 * its status and message, and when things happen. Each test scripts a peer with bytes at set times
 * or answers to requests, sets ReadOptions and passes both to ReadRun, which joins bench, port and
 * sink and keeps the output text. The tests then read that text back as JSON or CSV, and take the
 * end time and the requests sent from the bench.
 */
#include "read/read_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "port/device_fault.h"
#include "read/text_sinks.h"
#include "sim/host_port.h"
#include "tests/bench/bench.h"

namespace sd::read {
namespace {

using bench::Bench;
using bench::ScriptedPeer;

struct StringOutput {
  std::string text;
};

// STX, three status bytes, six of weight, six of tare and CR: 1 + 3 + 6 + 6 + 1 = 17 bytes, the
// count the timing checks below use.
std::string Frame(const std::string& status, const std::string& weight = "001234",
                  const std::string& tare = "000050") {
  return "\x02" + status + weight + tare + "\r";
}

// The read command on the virtual-time bench: its records' `time` is the
// bench's clock when the record was made.
class ReadRun {
 public:
  // The peer is attached by pointer, so it must outlive the run. Port, sink and context last for
  // this call only; bench and output belong to the object, so a test can look at both after a
  // return or an exception.
  ReadResult Run(const ReadOptions& options, sim::Instrument* peer) {
    bench.Attach(peer);
    ScalePort port(bench, bench.console());
    TextSink sink(
        [this](std::string_view bytes) {
          // Text is added and never cleared: a second Run on the same object would leave the
          // records of both, so the tests make a new ReadRun for each run.
          output.text += bytes;
          return 0;
        },
        options.format);
    ReadContext context{bench.console(), port, sink,
                        [this] {
                          char text[32];
                          std::snprintf(text, sizeof text, "%.4f", bench.now());
                          return std::string(text);
                        },
                        "COM-T"};
    return RunRead(options, context);
  }

  // For JSON output only, one object a line: parse throws on a CSV header, so the CSV test splits
  // the text itself.
  std::vector<nlohmann::json> Records() const {
    std::vector<nlohmann::json> records;
    std::istringstream lines(output.text);
    for (std::string line; std::getline(lines, line);)
      records.push_back(nlohmann::json::parse(line));
    return records;
  }
  double TimeOf(const nlohmann::json& record) const {
    return std::stod(record["time"].get<std::string>());
  }

  Bench bench;
  StringOutput output;
};

// What is not set here keeps its default, and some tests count on that: the 3 s in the expected
// messages, the one second between host polls.
ReadOptions Options(InstrumentKind kind = InstrumentKind::kContinuous) {
  ReadOptions options;
  options.port = "COM-T";
  options.instrument = kind;
  return options;
}

// Ten bit times a character at 9600 baud, about 1.04 ms, so a 17-byte frame takes about 17.7 ms.
constexpr double kCharTime = 10.0 / 9600;

TEST(ReadContinuous, OneRecordAFrameUntilTheCount) {
  ScriptedPeer peer;
  peer.At(0.05, "01234000050\r");  // the end of a frame begun before the open
  peer.At(0.1, Frame("4! "));
  peer.At(0.2, Frame("4( ", "001240"));
  // The count of 2 is reached near 0.218 s, so this frame is never waited for; the check on the
  // clock at the end proves it.
  peer.At(0.3, Frame("4! ", "001250"));
  ReadRun run;
  ReadOptions options = Options();
  options.count = 2;
  const ReadResult result = run.Run(options, &peer);
  EXPECT_EQ(result.status, kReadDone);
  EXPECT_EQ(result.message, "");
  const auto records = run.Records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0]["weight_text"], " 0012.34");
  EXPECT_EQ(records[0]["mode"], "net");
  EXPECT_EQ(records[1]["weight_text"], " 0012.40");
  EXPECT_EQ(records[1]["motion"], true);
  // Each record is made as its frame's CR arrives.
  EXPECT_NEAR(run.TimeOf(records[0]), 0.1 + 17 * kCharTime, 0.002);
  EXPECT_NEAR(run.TimeOf(records[1]), 0.2 + 17 * kCharTime, 0.002);
  EXPECT_LT(run.bench.now(), 0.3);
}

TEST(ReadContinuous, StableLeavesOutReadingsInMotion) {
  ScriptedPeer peer;
  peer.At(0.1, Frame("4( ", "001000"));
  peer.At(0.2, Frame("4( ", "001100"));
  peer.At(0.3, Frame("4  ", "001200"));
  ReadRun run;
  ReadOptions options = Options();
  // The count is of records made, not of frames received: the two frames in motion do not use it
  // up.
  options.count = 1;
  options.stable = true;
  EXPECT_EQ(run.Run(options, &peer).status, kReadDone);
  const auto records = run.Records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0]["weight_text"], " 0012.00");
}

TEST(ReadContinuous, CsvHeaderThenOneRowAFrame) {
  ScriptedPeer peer;
  peer.At(0.1, Frame("4! "));
  peer.At(0.2, Frame("42 ", "------"));
  ReadRun run;
  ReadOptions options = Options();
  options.count = 2;
  options.format = Format::kCsv;
  run.Run(options, &peer);
  std::istringstream lines(run.output.text);
  std::vector<std::string> rows;
  // The time cell is cut off, as it depends on the clock; the comma after it stays, so each
  // expected row starts with one.
  for (std::string line; std::getline(lines, line);) rows.push_back(line.substr(line.find(',')));
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0],
            ",instrument,port,weight,weight_text,tare,tare_text,unit,mode,over,motion,print,"
            "decimal_code,raw");
  EXPECT_EQ(rows[1],
            ",continuous,COM-T,12.34, 0012.34,0.50,0000.50,lb,net,false,false,false,4,"
            "\\x024! 001234000050\\x0D");
  // Dashes are no number, so the weight cell is empty. Its text is the minus sign from status byte
  // "2" followed by ----.--, hence five dashes in a row.
  EXPECT_EQ(rows[2],
            ",continuous,COM-T,,-----.--,0.50,0000.50,kg,gross,false,false,false,4,"
            "\\x0242 ------000050\\x0D");
}

TEST(ReadContinuous, ALineFaultComesAfterTheReadingsBeforeIt) {
  ScriptedPeer peer;
  // Three frames in one burst, then the line fails (a hang-up, a parity error).
  peer.At(0.1, Frame("4! ") + Frame("4! ", "001240") + Frame("4! ", "001250"));
  ReadRun run;
  // The 51 characters take about 53 ms, so the last frame is in by about 0.153 s, ahead of the
  // fault.
  run.bench.FailAt(0.2, sd::kDeviceIoError);
  // The fault leaves RunRead as an exception, not as a status; the records written before it are
  // still in run.output.
  EXPECT_THROW(run.Run(Options(), &peer), sd::DeviceFault);
  const auto records = run.Records();
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[2]["weight_text"], " 0012.50");
}

// A burst of frames, runs of the same frame among them (a scale at rest),
// gives one record a frame, in order, all of them with the burst's time;
// a count ends it inside a run, and --stable leaves out a run in motion.
struct BurstCase {
  const char* name;
  long long count;
  bool stable;
  std::vector<std::string> expected;  // the weight of each record
};

// With a count of 9 the last record is the second of the final three "10" frames, so one frame of
// that run stays unwritten.
const BurstCase kBursts[] = {
    {"Whole", 0, false, {"10", "10", "10", "20", "20", "m", "m", "10", "10", "10"}},
    {"CountInsideTheFirstRun", 2, false, {"10", "10"}},
    {"CountInsideALaterRun", 9, false, {"10", "10", "10", "20", "20", "m", "m", "10", "10"}},
    {"StableLeavesTheRunInMotionOut", 0, true, {"10", "10", "10", "20", "20", "10", "10", "10"}},
};

class ReadBurst : public testing::TestWithParam<BurstCase> {};

TEST_P(ReadBurst, ARecordAFrameInOrder) {
  const BurstCase& c = GetParam();
  const auto frame = [](const std::string& weight) {
    return weight == "m" ? Frame("4( ", "000030") : Frame("4! ", "0000" + weight);
  };
  std::string burst;
  for (const char* weight : {"10", "10", "10", "20", "20", "m", "m", "10", "10", "10"})
    burst += frame(weight);
  bench::BurstPeer peer;  // every byte at once, as a pseudo-terminal brings a large write
  peer.At(0.1, burst);
  ReadRun run;
  ReadOptions options = Options();
  options.count = c.count;
  options.stable = c.stable;
  // Ends the cases without a count; the status is still kReadDone, because records were made.
  options.seconds = 0.5;
  EXPECT_EQ(run.Run(options, &peer).status, kReadDone);
  const auto records = run.Records();
  std::vector<std::string> raws;
  for (const auto& record : records) raws.push_back(record["raw"]);
  std::vector<std::string> expected;
  for (const std::string& weight : c.expected) {
    const std::string bytes = frame(weight);
    // The raw field shows STX and CR as text, so the first and last of the 17 bytes are cut off
    // and their escapes put round the 15 between.
    expected.push_back("\\x02" + bytes.substr(1, bytes.size() - 2) + "\\x0D");
  }
  EXPECT_EQ(raws, expected);
  for (const auto& record : records) EXPECT_EQ(record["time"], records.front()["time"]);
}

INSTANTIATE_TEST_SUITE_P(Bursts, ReadBurst, testing::ValuesIn(kBursts),
                         [](const testing::TestParamInfo<BurstCase>& info) {
                           return std::string(info.param.name);
                         });

// A frame cut short by a pause: whole when the rest of it comes within 1.0 s
// of its last byte; no frame after a longer silence, and what comes after it
// up to the next STX is no frame either.
struct PauseCase {
  const char* name;
  double restAt;  // the rest of the frame begun at 0.1
  std::vector<std::string> raws;
};

const PauseCase kPauses[] = {
    {"RestWithinTheSilence", 0.9, {"\\x024! 001234000050\\x0D", "\\x024( 001240000050\\x0D"}},
    {"RestAfterTheSilence", 1.3, {"\\x024( 001240000050\\x0D"}},
};

class ReadPause : public testing::TestWithParam<PauseCase> {};

TEST_P(ReadPause, FrameWholeOrDropped) {
  const PauseCase& c = GetParam();
  ScriptedPeer peer;
  // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
  // here the 4. These 8 bytes end near 0.108 s, so a rest at 0.9 comes after about 0.79 s of
  // silence and one at 1.3 after about 1.19 s.
  peer.At(0.1,
          "\x02"
          "4! 0012");
  peer.At(c.restAt, "34000050\r");
  peer.At(c.restAt + 0.1, Frame("4( ", "001240"));
  ReadRun run;
  ReadOptions options = Options();
  options.seconds = c.restAt + 0.3;
  EXPECT_EQ(run.Run(options, &peer).status, kReadDone);
  std::vector<std::string> raws;
  for (const auto& record : run.Records()) raws.push_back(record["raw"]);
  EXPECT_EQ(raws, c.raws);
}

INSTANTIATE_TEST_SUITE_P(Pauses, ReadPause, testing::ValuesIn(kPauses),
                         [](const testing::TestParamInfo<PauseCase>& info) {
                           return std::string(info.param.name);
                         });

// How a run ends: its status, the message on stderr, and when.
struct EndCase {
  const char* name;
  std::vector<std::pair<double, std::string>> line;  // bytes the instrument sends, and when
  double seconds;                                    // --seconds; below 0: none
  // Counted from the start or the last record; bytes and frames that give no record do not restart
  // it.
  double timeout;
  bool stable;
  int status;
  std::string message;
  double endsAt;
  std::size_t records;
};

// SilenceAfterReadings ends with kReadNothing though it has a record: the timeout starts again at
// that record, near 0.518 s, and runs out near 1.518 s. When --seconds runs out, records decide:
// two by 0.8 s give kReadDone, none give kReadNothing and a message that names 0.8 s, not the 3 s
// timeout.
const EndCase kEnds[] = {
    {"Silence",
     {},
     -1,
     3.0,
     false,
     kReadNothing,
     "COM-T: no reading in 3 s: nothing received",
     3.0,
     0},
    {"NoFrameStart",
     {{0.5, "4! 001234000050\r"}, {1.0, "\r\n"}},
     -1,
     2.5,
     false,
     kReadNothing,
     "COM-T: no reading in 2.5 s: bytes but no frame",
     2.5,
     0},
    {"TooShortForAFrame",
     {{0.5,
       "\x02"
       "4!\r"}},
     -1,
     1.0,
     false,
     kReadNothing,
     "COM-T: no reading in 1 s: bytes but no frame",
     1.0,
     0},
    {"OnlyMotion",
     {{0.5, Frame("4( ")}, {1.0, Frame("4( ")}},
     -1,
     1.5,
     true,
     kReadNothing,
     "COM-T: no reading in 1.5 s: only readings in motion",
     1.5,
     0},
    {"SilenceAfterReadings",
     {{0.5, Frame("4! ")}},
     -1,
     1.0,
     false,
     kReadNothing,
     "COM-T: no reading in 1 s: nothing received",
     0.5 + 17 * kCharTime + 1.0,
     1},
    {"SecondsWithReadings",
     {{0.2, Frame("4! ")}, {0.4, Frame("4! ")}, {0.9, Frame("4! ")}},
     0.8,
     3.0,
     false,
     kReadDone,
     "",
     0.8,
     2},
    {"SecondsWithout",
     {{0.2, "noise"}},
     0.8,
     3.0,
     false,
     kReadNothing,
     "COM-T: no reading in 0.8 s: bytes but no frame",
     0.8,
     0},
};

class ReadEnding : public testing::TestWithParam<EndCase> {};

TEST_P(ReadEnding, StatusMessageAndTime) {
  const EndCase& c = GetParam();
  ScriptedPeer peer;
  for (const auto& [at, bytes] : c.line) peer.At(at, bytes);
  ReadRun run;
  ReadOptions options = Options();
  options.seconds = c.seconds;
  options.timeout = c.timeout;
  options.stable = c.stable;
  const ReadResult result = run.Run(options, &peer);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.message, c.message);
  EXPECT_NEAR(run.bench.now(), c.endsAt, 0.002);
  EXPECT_EQ(run.Records().size(), c.records);
}

INSTANTIATE_TEST_SUITE_P(Ends, ReadEnding, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ReadHost, PollsEveryIntervalKeepingTheHostPause) {
  sim::HostPort host;
  ReadRun run;
  ReadOptions options = Options(InstrumentKind::kHost);
  options.count = 2;
  EXPECT_EQ(run.Run(options, &host).status, kReadDone);
  const auto& sent = run.bench.sent();
  ASSERT_EQ(sent.size(), 8U);
  const char* bodies[] = {"UC", "UD", "UE", "UI"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].bytes, std::string("\x02") + "2" + bodies[i % 4] + "\r") << i;
    // Each answer takes the reply delay and its characters: the next request
    // waits the host pause after it.
    if (i % 4 != 0) {
      // A lower bound, as the 0.23 s leaves out the time of the characters. A poll's first request
      // is skipped because the interval sets its time.
      EXPECT_GE(sent[i].time - sent[i - 1].time, 0.2 + 0.03) << i;
    }
  }
  // The interval runs from the start of one poll to the start of the next: the exchanges, at least
  // 3 * 0.23 = 0.69 s, fall within it and are not added.
  EXPECT_NEAR(sent[4].time - sent[0].time, 1.0, 1e-6);
  const auto records = run.Records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0]["address"], 2);
  EXPECT_TRUE(records[0]["gross"].is_number());
  EXPECT_EQ(records[0]["gross_text"].get<std::string>().size(), 8U);
  EXPECT_EQ(records[0]["unit"], "lb");
  EXPECT_EQ(records[0]["status"].size(), 3U);
}

TEST(ReadHost, NoAnswerTellsTheAddress) {
  struct Case {
    std::string address;
    bool answersWeights;
    std::string heard;
  };
  // In the third case the three weights are answered but the status is not: that still makes no
  // record, and the message names the request left open.
  const Case cases[] = {{"2", false, "no answer from address 2"},
                        {"7", false, "no answer from address 7"},
                        {"2", true, "no answer from address 2 to UI"}};
  for (const Case& c : cases) {
    ScriptedPeer peer;
    if (c.answersWeights) {
      for (const char* body : {"UC", "UD", "UE"}) {
        peer.OnRequest(std::string("\x02") + "2" + body + "\r",
                       std::string("2 ") + body + "    1.00\r", 0.03);
      }
    }
    ReadRun run;
    ReadOptions options = Options(InstrumentKind::kHost);
    options.settings.hostAddress = c.address;
    const ReadResult result = run.Run(options, &peer);
    EXPECT_EQ(result.status, kReadNothing);
    EXPECT_EQ(result.message, "COM-T: no reading in 3 s: " + c.heard);
    EXPECT_TRUE(run.Records().empty());
    EXPECT_EQ(run.bench.sent().front().bytes, "\x02" + c.address + "UC\r");
  }
}

// G is no hex digit, so the escape ends by itself here. The record's lines hold neither the STX
// nor the line ends.
const std::string kPrintout =
    "\x02GROSS     12.34 lb\r\nTARE       2.00 lb\r\nNET       10.34 lb\r\n";

TEST(ReadPrintout, OnePrintRequestGivesTheLines) {
  struct Case {
    InstrumentKind kind;
    std::string request;
  };
  for (const Case& c :
       {Case{InstrumentKind::kIndicator, "P"}, Case{InstrumentKind::kPartsCounter, "P\r"}}) {
    ScriptedPeer peer;
    peer.OnRequest(c.request, kPrintout, 0.02);
    ReadRun run;
    const ReadResult result = run.Run(Options(c.kind), &peer);
    EXPECT_EQ(result.status, kReadDone);
    ASSERT_EQ(run.bench.sent().size(), 1U);
    EXPECT_EQ(run.bench.sent()[0].bytes, c.request);
    const auto records = run.Records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["lines"],
              nlohmann::json({"GROSS     12.34 lb", "TARE       2.00 lb", "NET       10.34 lb"}));
    // The printout is over one second after its last line.
    const double lastByte =
        0.02 + static_cast<double>(kPrintout.size() + c.request.size()) * kCharTime;
    // For "P" that is 61 + 1 = 62 characters, about 64.6 ms; with the 20 ms delay the last byte is
    // due near 0.085 s and the record near 1.085 s.
    EXPECT_NEAR(run.TimeOf(records[0]), lastByte + 1.0, 0.003);
  }
}

TEST(ReadPrintout, CountAsksAgainAfterTheInterval) {
  ScriptedPeer peer;
  peer.OnRequest("P", kPrintout, 0.02);
  ReadRun run;
  ReadOptions options = Options(InstrumentKind::kIndicator);
  options.count = 2;
  options.interval = 2.0;
  EXPECT_EQ(run.Run(options, &peer).status, kReadDone);
  ASSERT_EQ(run.bench.sent().size(), 2U);
  // Counted from request to request: the first record is made near 1.085 s, and only the rest of
  // the 2 s is waited out.
  EXPECT_NEAR(run.bench.sent()[1].time - run.bench.sent()[0].time, 2.0, 1e-6);
  EXPECT_EQ(run.Records().size(), 2U);
}

TEST(ReadPrintout, NoPrintoutEndsWithWhatWasHeard) {
  ScriptedPeer silent;
  ReadRun quiet;
  ReadResult result = quiet.Run(Options(InstrumentKind::kIndicator), &silent);
  EXPECT_EQ(result.status, kReadNothing);
  EXPECT_EQ(result.message, "COM-T: no reading in 3 s: nothing received");
  EXPECT_NEAR(quiet.bench.now(), 3.0, 0.002);

  ScriptedPeer frames;  // continuous output where a printout should start
  frames.OnRequest("P", "4! 001234000050\r", 0.02);
  ReadRun noStart;
  result = noStart.Run(Options(InstrumentKind::kIndicator), &frames);
  EXPECT_EQ(result.status, kReadNothing);
  EXPECT_EQ(result.message, "COM-T: no reading in 3 s: bytes but no printout");
  EXPECT_TRUE(noStart.Records().empty());
}

}  // namespace
}  // namespace sd::read
