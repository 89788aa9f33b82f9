// The line server's own clock and its life while nobody reads: real
// pseudo-terminals, real threads, real time, with generous bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <poll.h>

#include "platform/monotonic_clock.h"
#include "platform/pty.h"
#include "platform/serial_opener.h"
#include "sim/continuous_indicator.h"
#include "sim/line_server.h"
#include "sim/paced_line.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform {
namespace {

using sim::LineServer;
using sim::LineSpeed;
using sim::SimulatedLine;
using sim::SpeedOf;

using testing::DeviceReadFor;

constexpr const char* kMissing = "/dev/scaledemo-no-such-port";

// Everything the device gives within `seconds`.
std::string ReadDuring(SerialDevice& device, double seconds) {
  std::string got;
  const double end = MonotonicSeconds() + seconds;
  while (MonotonicSeconds() < end) {
    DeviceReadFor(device, got, got.size() + (1 << 20), end - MonotonicSeconds());
  }
  return got;
}

TEST(LineServer, AnInstrumentSetLateCountsItsTimeFromItsOwnStart) {
  // The machine has been up far longer than the indicator's 60 s of backlog:
  // an indicator that believed it had been sending since boot would pour out
  // hundreds of frames at once.
  SimulatedLine line;
  DeviceOpener opener(line.SlavePath(), kMissing);
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  line.SetInstrument(std::make_unique<sim::ContinuousIndicator>());  // 10 frames a second
  const std::string got = ReadDuring(*device, 0.5);
  const auto frames = std::count(got.begin(), got.end(), '\x02');
  EXPECT_GE(frames, 3) << got.size() << " bytes";
  EXPECT_LE(frames, 8) << got.size() << " bytes";
}

// Numbered lines every 5 ms, each padded to `size` bytes; with `flood`, the
// first of them pours out far more than a pseudo-terminal holds at once.
class Flood : public sim::Instrument {
 public:
  Flood(size_t size, bool flood) : size_(size), flooded_(!flood) {}
  void Receive(double, std::string_view) override {}
  std::string Transmit(double now) override {
    Begin(now);
    std::string out;
    if (!flooded_) {
      flooded_ = true;
      out.assign(1 << 20, 'x');
    }
    while (next_ <= now) {
      std::string line = "\x02" + std::to_string(count_++);
      line.resize(std::max(line.size(), size_ - 1), ' ');
      out += line + "\r";
      next_ += 0.005;
    }
    return out;
  }
  double NextTransmit(double now) override {
    Begin(now);
    return flooded_ ? std::max(now, next_) : now;
  }
  void SetLine(int, int) override {}

 private:
  // Its lines count from the first time it is asked, whatever clock it is on.
  void Begin(double now) {
    if (next_ < 0) next_ = now;
  }
  size_t size_;
  bool flooded_;
  long count_ = 0;
  double next_ = -1;
};

void Pause(double seconds) {
  const double until = MonotonicSeconds() + seconds;
  while (MonotonicSeconds() < until) ::poll(nullptr, 0, 10);
}

TEST(LineServer, AFullLineWithThePortClosedDoesNotEndTheServer) {
  SimulatedLine line;
  DeviceOpener opener(line.SlavePath(), kMissing);
  {
    auto device = opener.Open(1, {9600, 'E', 7, 1});
    device->Close();
  }
  // Nobody reads: the line fills at once and stays full for a while.
  line.SetInstrument(std::make_unique<Flood>(8, true));
  Pause(0.3);
  // Opened again (which drops what was queued), lines keep coming, numbered
  // on from where the server got to.
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  const std::string got = ReadDuring(*device, 0.3);
  const auto lines = std::count(got.begin(), got.end(), '\r');
  EXPECT_GE(lines, 10) << got.substr(0, 200);
  const size_t stx = got.find('\x02');
  ASSERT_NE(stx, std::string::npos);
  EXPECT_GE(std::stol(got.substr(stx + 1)), 40) << "lines from before the line filled";
}

// scalesim on a port of its own (here a pseudo-terminal's slave, opened as
// the program opens its port) whose far end nobody reads for longer than a
// write may wait: the bytes that do not fit are lost, the server goes on.
TEST(LineServer, AFullLineOnAPortItOpenedItselfLosesBytesAndServesOn) {
  Pty pty;
  DeviceOpener opener(pty.slavePath(), kMissing);
  LineServer server(opener.Open(1, {115200, 'N', 8, 1}), -1);
  server.SetLineSpeed({115200, 10});
  server.SetInstrument(std::make_unique<Flood>(1024, false));
  server.Start();
  Pause(1.4);
  // What the line held from before; then lines must still be coming.
  testing::ReadFor(pty.master(), 1 << 20, 0.05);
  const std::string fresh = testing::ReadFor(pty.master(), 1 << 20, 0.3);
  EXPECT_GE(std::count(fresh.begin(), fresh.end(), '\r'), 20) << fresh.size() << " bytes";
}

}  // namespace
}  // namespace sd::platform
