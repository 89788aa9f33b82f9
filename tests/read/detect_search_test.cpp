// The search against the simulator's UART model in virtual time: an
// instrument at each speed and format the program supports, read through a
// port that the search sets anew in place.
#include "read/detect_search.h"

#include <gtest/gtest.h>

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
      const double next = std::max(now_, link_.NextTransmit(now_));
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

 private:
  sim::UartLink link_;
  double now_;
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

}  // namespace
}  // namespace sd::read
