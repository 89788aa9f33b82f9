// The search against the simulator's UART model in virtual time: an
// instrument at each speed and format the program supports, read through a
// port that the search sets anew in place.
#include "read/detect_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "port/device_fault.h"
#include "sim/continuous_indicator.h"
#include "sim/host_port.h"
#include "sim/noise_instrument.h"
#include "sim/uart_link.h"

namespace sd::read {
namespace {

sim::UartSettings Uart(const LineSettings& l) {
  return {l.baud, l.parity, l.dataBits, l.stopBits};
}

// A port on the virtual clock with the instrument behind a UART model.
class VirtualLine : public DetectPort {
 public:
  // `on`: how long the instrument has been sending when the search begins.
  VirtualLine(std::unique_ptr<sim::Instrument> instrument, const LineSettings& own, double on = 0.5)
      : link_(std::move(instrument), Uart(own), {9600, 'N', 8, 1}), now_(on) {}

  double Now() override { return now_; }
  void SetLine(const LineSettings& line) override {
    ++sets;
    link_.SetProgramLine(Uart(line), now_);
    link_.Transmit(now_);  // what came before is dropped
  }
  void Write(std::string_view bytes) override {
    written += bytes;
    link_.Receive(now_, bytes);
  }
  void Await(double until, std::string& out) override {
    if (now_ >= failAt) throw DeviceFault(57, "COM1 (/dev/pts/9): hang-up");
    for (int guard = 0; guard < 100000; ++guard) {
      if (printEvery > 0 && now_ >= nextPrint_) {
        // The technician presses the instrument's Print key.
        link_.instrument().Receive(now_, "P");
        nextPrint_ = now_ + printEvery;
      }
      const double next = std::min(std::max(now_, link_.NextTransmit(now_)),
                                   printEvery > 0 ? std::max(now_, nextPrint_) : 1e300);
      if (next > until) break;
      now_ = next;
      const std::string got = link_.Transmit(now_);
      if (!got.empty()) {
        out += got;
        return;
      }
    }
    now_ = std::max(now_, until);
  }

  int sets = 0;
  std::string written;
  double failAt = 1e300;
  double printEvery = 0;  // seconds between presses of the Print key; 0: none

 private:
  sim::UartLink link_;
  double now_;
  double nextPrint_ = 0;
};

std::unique_ptr<sim::Instrument> Indicator() {
  sim::ContinuousOptions o;
  o.scale.cycle = false;
  return std::make_unique<sim::ContinuousIndicator>(o);
}

std::string Text(const LineSettings& l) {
  return std::to_string(l.baud) + "," + l.parity + "," + std::to_string(l.dataBits) + "," +
         std::to_string(l.stopBits);
}

// Every listen and what each format read, for a failure's message.
std::string Listens(const DetectResult& result) {
  std::string text;
  for (const Listen& l : result.listens) {
    text += "\n  " + Text(l.heard) + " " + std::to_string(l.bytes) + " bytes:";
    for (const Candidate& c : l.candidates) {
      text += "\n    " + Text(c.line) + ": " + Account(c.evidence);
    }
  }
  return text;
}

// Every speed and format the program supports, the search begun at three
// moments of the instrument's frames; two stop bits are found as one, which
// reads both. A continuous indicator at 10 frames a second is found within
// twice the least time a search could take and a second.
TEST(Detect, FindsAContinuousIndicatorAtEverySettingWithinTwiceTheLeastTimeAndASecond) {
  const double bound = 2 * LeastSearchTime(0.1) + 1;
  const char formats[][3] = {{'E', 7, 1}, {'O', 7, 1}, {'N', 7, 1}, {'N', 8, 1},
                             {'E', 7, 2}, {'O', 7, 2}, {'N', 7, 2}, {'N', 8, 2}};
  for (double on : {0.5, 3.3, 7.77}) {
    for (int baud : DetectSpeeds()) {
      for (const auto& f : formats) {
        const LineSettings own{baud, f[0], f[1], f[2]};
        VirtualLine line(Indicator(), own, on);
        const DetectResult result = Detect(line, {});
        ASSERT_EQ(result.outcome, DetectResult::Outcome::kFound) << Text(own) << Listens(result);
        EXPECT_EQ(Text(result.found.line), Text({baud, f[0], f[1], 1})) << Text(own);
        EXPECT_LE(result.elapsed, bound) << Text(own) << " at " << on << Listens(result);
      }
    }
  }
}

// The 3160 says nothing until asked: at each speed it is asked for its
// status, in each format, and answers only the one it can read.
TEST(Detect, AHostPortIsAskedForItsStatusAndFoundByItsAnswer) {
  const LineSettings settings[] = {{9600, 'E', 7, 1},
                                   {2400, 'O', 7, 2},
                                   {19200, 'N', 8, 1},
                                   {300, 'N', 7, 1},
                                   {115200, 'E', 7, 1}};
  for (const LineSettings& own : settings) {
    sim::HostPortOptions o;
    o.address = 3;
    VirtualLine line(std::make_unique<sim::HostPort>(o), own);
    DetectOptions options;
    options.probeHost = true;
    options.address = 3;
    options.seconds = 30;
    const DetectResult result = Detect(line, options);
    ASSERT_EQ(result.outcome, DetectResult::Outcome::kFound) << Text(own) << Listens(result);
    EXPECT_EQ(Text(result.found.line), Text({own.baud, own.parity, own.dataBits, 1}));
    EXPECT_GT(result.found.evidence.responses, 0);
    // Nothing but the read-only status request went out, in one format or another.
    for (std::size_t i = 0; i < line.written.size(); i += 5) {
      std::string request = line.written.substr(i, 5);
      for (char& c : request) c = static_cast<char>(c & 0x7F);
      EXPECT_EQ(request,
                "\x02"
                "3UI\r")
          << Text(own);
    }
  }
}

// An indicator that sends only when its Print key is pressed, pressed every
// few seconds while the search listens, is found by its printout.
TEST(Detect, AnIndicatorFoundByThePrintoutsTheTechnicianAsksFor) {
  for (const LineSettings& own : {LineSettings{9600, 'E', 7, 1}, LineSettings{2400, 'N', 8, 1},
                                  LineSettings{1200, 'O', 7, 2}}) {
    sim::ContinuousOptions quiet;
    quiet.quiet = true;
    VirtualLine line(std::make_unique<sim::ContinuousIndicator>(quiet), own);
    line.printEvery = 2.5;
    DetectOptions options;
    options.seconds = 60;
    const DetectResult result = Detect(line, options);
    ASSERT_EQ(result.outcome, DetectResult::Outcome::kFound) << Text(own) << Listens(result);
    EXPECT_EQ(Text(result.found.line), Text({own.baud, own.parity, own.dataBits, 1}));
    EXPECT_GE(result.found.evidence.printLines + result.found.evidence.textLines, 2) << Text(own);
    EXPECT_EQ(line.written, "") << "a listen sends nothing";
  }
}

TEST(Detect, NothingSentIsNothingReceivedAfterTheTimeGiven) {
  sim::ContinuousOptions quiet;
  quiet.quiet = true;
  VirtualLine line(std::make_unique<sim::ContinuousIndicator>(quiet), {9600, 'E', 7, 1});
  DetectOptions options;
  options.seconds = 6;
  const DetectResult result = Detect(line, options);
  EXPECT_EQ(result.outcome, DetectResult::Outcome::kNothing);
  EXPECT_NEAR(result.elapsed, 6, 0.01);
  EXPECT_TRUE(result.best.empty());
  // Every speed was tried.
  for (int baud : DetectSpeeds()) {
    EXPECT_TRUE(std::any_of(result.listens.begin(), result.listens.end(), [baud](const Listen& l) {
      return l.heard.baud == baud;
    })) << baud;
  }
}

TEST(Detect, NoiseAtEverySpeedIsUnclearWithTheBestCandidates) {
  for (int baud : {300, 9600, 115200}) {
    VirtualLine line(std::make_unique<sim::NoiseInstrument>(sim::NoiseOptions{7, 0}),
                     {baud, 'N', 8, 1});
    const DetectResult result = Detect(line, {});
    EXPECT_EQ(result.outcome, DetectResult::Outcome::kUnclear)
        << baud << " found " << Text(result.found.line) << ": " << Account(result.found.evidence);
    EXPECT_FALSE(result.best.empty()) << baud;
    EXPECT_LE(result.best.size(), 3u);
  }
}

TEST(Detect, APortThatGoesAwayMidSearchEndsItWithTheFault) {
  VirtualLine line(Indicator(), {300, 'E', 7, 1});
  line.failAt = 1.5;
  try {
    Detect(line, {});
    FAIL() << "the hang-up was not raised";
  } catch (const DeviceFault& fault) {
    EXPECT_EQ(fault.code(), 57);
    EXPECT_EQ(fault.reason(), "COM1 (/dev/pts/9): hang-up");
  }
}

}  // namespace
}  // namespace sd::read
