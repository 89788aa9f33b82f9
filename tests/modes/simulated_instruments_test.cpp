// Every mode against the simulated instruments on the virtual-time bench: the
// models the program ships with, not scripted peers, so what a technician
// sees with --simulate is what these tests check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "protocol/continuous_frame.h"
#include "sim/continuous_indicator.h"
#include "sim/host_port.h"
#include "sim/parts_counter.h"
#include "tests/bench/bench.h"

namespace sd {
namespace {

using bench::Bench;
using keys::kDown;
using keys::kEnter;
using keys::kEsc;

// Passes the instrument's bytes through and keeps every frame it sent.
class FrameTap : public sim::Instrument {
 public:
  // Keeps a reference, so the wrapped instrument must outlive the tap.
  explicit FrameTap(sim::Instrument& inner) : inner_(inner) {}
  void Receive(double now, std::string_view bytes) override { inner_.Receive(now, bytes); }
  // A frame may be split over several calls, so bytes gather in partial_ until a carriage return
  // ends it. The bytes handed on are unchanged, so the program sees the same traffic as without
  // the tap.
  std::string Transmit(double now) override {
    std::string out = inner_.Transmit(now);
    for (char c : out) {
      partial_.push_back(c);
      if (c == '\r') {
        // Searching from the end drops stray bytes before the last STX. The length then leaves out
        // both STX and the carriage return: for STX, A, B, C, CR the size is 5 and stx is 0, so
        // substr(1, 3) gives ABC.
        const size_t stx = partial_.rfind('\x02');
        if (stx != std::string::npos)
          frames.push_back(partial_.substr(stx + 1, partial_.size() - stx - 2));
        // Cleared even when no STX was found, so a line without one is discarded and cannot leak
        // into the next frame.
        partial_.clear();
      }
    }
    return out;
  }
  double NextTransmit(double now) override { return inner_.NextTransmit(now); }
  void SetLine(int baud, int bits) override { inner_.SetLine(baud, bits); }
  std::vector<std::string> frames;

 private:
  sim::Instrument& inner_;
  std::string partial_;
};

// Records row 12 (the weight row) every time the display is brought up to date.
class RecordingBench : public Bench {
 public:
  void Show(const Screen& screen) override {
    Bench::Show(screen);
    const std::string row = screen.Text(12, 27, 30);
    // Repeats in a row are stored once, so the list holds changes of the row, not the number of
    // redraws. A value that comes back after another one is stored again.
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  }
  std::vector<std::string> rows;
};

// A load put on an empty scale that has been zeroed; the keys come after it
// has settled (about 2 s).
void Load(sim::Scale& scale, double lb) {
  // The scale is zeroed while still empty, so the load put on next reads as its full weight.
  scale.Zero(0);
  scale.PutLoad(0, lb);
}
// Leaves about a second of margin over the settling time.
constexpr double kSettled = 3.0;

TEST(SimulatedInstruments, RemoteDisplayFollowsTenSecondsOfFramesOneByOne) {
  sim::ContinuousIndicator indicator;
  FrameTap tap(indicator);
  RecordingBench b;
  b.Attach(&tap);
  b.Keys(0.1, {kDown, kEnter});
  b.StopAt(10.15);
  b.RunProgram();

  // Slightly under the hundred or so frames expected by 10.15 s, so the exact start and stop do
  // not matter, yet a stalled stream still fails.
  ASSERT_GE(tap.frames.size(), 95u);  // ten a second
  std::vector<std::string> expected;
  for (const std::string& line : tap.frames) {
    const auto frame = DecodeContinuousFrame(line);
    ASSERT_TRUE(frame.has_value()) << line;
    // Rebuilds the 30 columns that RecordingBench reads: weight, 15 blanks, tare, then padding.
    // The two texts together may take at most 15 characters, since the padding count is unsigned.
    const std::string row = frame->weightText + std::string(15, ' ') + frame->tareText;
    const std::string shown = row + std::string(30 - row.size(), ' ');
    // Repeats are merged by the same rule as in RecordingBench::Show; otherwise equal frames in a
    // row would make the two lists differ in length.
    if (expected.empty() || expected.back() != shown) expected.push_back(shown);
  }
  std::vector<std::string> shown(b.rows.begin(), b.rows.end());
  // Before the first frame the row is still blank.
  while (!shown.empty() && shown.front() == std::string(30, ' ')) shown.erase(shown.begin());
  EXPECT_EQ(shown, expected);
  // Guards against an empty success: with a constant weight both lists would hold one entry and
  // match without proving that the display follows.
  EXPECT_GT(expected.size(), 3u) << "the simulated load should change the weight";
  for (const std::string& row : b.rows) EXPECT_EQ(row.find("NO SCALE"), std::string::npos);
}

TEST(SimulatedInstruments, IndicatorDemandPrintoutAfterAutoTare) {
  sim::ContinuousOptions options;
  options.quiet = true;
  sim::ContinuousIndicator indicator(options);
  Load(indicator.scale(), 12.34);
  Bench b;
  b.Attach(&indicator);
  // Indicator demand; AutoTare; then Request Print.
  b.Keys(kSettled, {kDown, kDown, kEnter, kDown, kEnter, kDown, kEnter});
  b.StopAt(kSettled + 3.0);
  b.RunProgram();
  const Screen& s = b.screen();
  // The 42 columns take in both borders: 1 + 18 characters of text + 22 blanks + 1. Stale
  // characters to the right of the printout would therefore fail.
  EXPECT_EQ(s.Text(17, 20, 42), "\xBAGROSS     12.34 lb" + std::string(22, ' ') + "\xBA");
  EXPECT_EQ(s.Text(18, 21, 18), "TARE      12.34 lb");
  // AutoTare took the whole 12.34 lb load as tare, so the net is 12.34 - 12.34 = 0.00.
  EXPECT_EQ(s.Text(19, 21, 18), "NET        0.00 lb");
  EXPECT_EQ(s.Text(20, 21, 40), std::string(40, ' '));
}

TEST(SimulatedInstruments, PartsCounterCountsWithATypedPieceWeight) {
  sim::PartsCounter counter;
  Load(counter.scale(), 10.0);
  Bench b;
  b.Attach(&counter);
  // Part count demand; Manual APW Entry 0.25; Request Print.
  b.Keys(kSettled, {kDown, kDown, kDown, kEnter, kDown, kDown, kDown, kEnter, "0", ".", "2", "5",
                    kEnter, kDown, kDown, kEnter});
  b.StopAt(kSettled + 4.0);
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(17, 21, 18), "GROSS     10.00 lb");
  EXPECT_EQ(s.Text(20, 21, 18), "APW      0.2500 lb");
  // 10.00 lb divided by the typed 0.2500 lb per piece gives 40 pieces.
  EXPECT_EQ(s.Text(21, 21, 19), "COUNT        40 pcs");
}

TEST(SimulatedInstruments, HostPrintGridShowsThePartsCountersWholePrintout) {
  sim::PartsCounter counter;
  Load(counter.scale(), 10.0);
  Bench b;
  b.Attach(&counter);
  // Part count demand; 3197 Host Print.
  b.Keys(kSettled, {kDown, kDown, kDown, kEnter, kDown, kDown, kDown, kDown, kDown, kDown, kEnter});
  b.StopAt(kSettled + 3.0);
  b.RunProgram();
  const Screen& s = b.screen();
  std::string grid;
  // Joins seven rows of 40 cells into one string, because the grid gives control characters a cell
  // of their own and wraps by width, not by line. STX and two 20-character lines make 41 cells, so
  // the second line feed lands in the first cell of row 18.
  for (int row = 17; row <= 23; ++row) grid += s.Text(row, 21, 40);
  const std::string printout =
      "\x02"
      "GROSS     10.00 lb\r\nTARE       0.00 lb\r\n";
  EXPECT_EQ(grid.substr(0, printout.size()), printout);
  // The count is 0 because no piece weight is entered in this test. It is searched for, so the
  // lines between tare and count are left open.
  EXPECT_NE(grid.find("COUNT         0 pcs\r\n"), std::string::npos) << grid;
}

TEST(SimulatedInstruments, HostDemoReadsTheWeights) {
  sim::HostPort host;
  Load(host.scale(), 12.34);
  Bench b;
  b.Attach(&host);
  b.Keys(kSettled, {kDown, kDown, kDown, kDown, kEnter, kEnter});  // host demo, Read Weight
  b.StopAt(kSettled + 2.0);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(17, 29, 25), "\xBA    12.34 Gross Weight \xBA");
  EXPECT_EQ(b.screen().Text(18, 29, 25), "\xBA     0.00 Tare Weight  \xBA");
  // Net equals gross here because no tare has been set.
  EXPECT_EQ(b.screen().Text(19, 29, 25), "\xBA    12.34 Net Weight   \xBA");
}

TEST(SimulatedInstruments, HostDemoDownloadsAChainTareAndReadsItBack) {
  sim::HostPort host;
  Load(host.scale(), 12.34);
  Bench b;
  b.Attach(&host);
  // Send Tare Weight: 2500 is 25.00 lb on this 0.02 lb scale.
  b.Keys(kSettled, {kDown, kDown, kDown, kDown, kEnter, kDown, kEnter, "2", "5", "0", "0", kEnter});
  b.StopAt(kSettled + 3.0);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(21, 14, 55), "        00002500 chain tare weight sent to 3160        ");
  // Row 21 reports what was sent; this row shows the value read back, with the two implied
  // decimals applied: 2500 becomes 25.00.
  EXPECT_EQ(b.screen().Text(22, 14, 55), "   Verified tare weight of    25.00 read from 3160     ");
}

TEST(SimulatedInstruments, HostDemoDownloadsASetpointAndReadsItBack) {
  sim::HostPort host;
  Bench b;
  b.Attach(&host);
  // Send Setpoints, setpoint 2, 3000 (30.00 lb).
  b.Keys(0.1, {kDown, kDown, kDown, kDown, kEnter, kDown, kDown, kDown, kDown, kDown, kEnter, kDown,
               kEnter, "3", "0", "0", "0", kEnter});
  // No load is placed and no weight is checked, so the keys need not wait for the scale to settle.
  b.StopAt(3.0);
  b.RunProgram();
  EXPECT_EQ(b.screen().Text(22, 14, 55), "    Verified Setpoint # 2 =   30.00 read from 3160     ");
}

TEST(SimulatedInstruments, HostMonitorStatusFollowsTheScale) {
  sim::HostPort host;
  Load(host.scale(), 80.0);  // over setpoints 1 to 4 (10, 25, 50, 75 lb)
  Bench b;
  b.Attach(&host);
  b.Keys(kSettled,
         {kDown, kDown, kDown, kDown, kEnter, kDown, kDown, kDown, kDown, kDown, kDown, kEnter});
  b.StopAt(kSettled + 4.0);
  b.RunProgram();
  const Screen& s = b.screen();
  EXPECT_EQ(s.Text(17, 28, 26), "Displayed Weight:    80.00");
  // 80.00 lb lies above the highest of the four setpoints, 75 lb, so all four read ON.
  EXPECT_EQ(s.Text(23, 8, 67),
            "   Setpoints  One: [ON ]  Two: [ON ]  Three: [ON ]  Four: [ON ]    ");
  // NO MOTION depends on the load having settled before the reading, which is why the keys wait
  // for kSettled. Searching the row leaves the text around the sentence open.
  EXPECT_NE(s.Text(21).find("[NO MOTION] condition, displaying [POSITIVE], [GROSS] weight."),
            std::string::npos)
      << s.Text(21);
}

}  // namespace
}  // namespace sd
