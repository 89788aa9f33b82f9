// Flood: a line that never stops sending, faster than any loop can take its
// bytes: every look at the device finds another full buffer. On the bench
// time moves only while the program waits, so a loop that takes bytes until
// none are left would run for ever; after kStarveLooks looks at one instant
// the flood gives up and reports it as `starved`: the program stopped looking
// at the keyboard, the signals and the clock.
#pragma once

#include <string>
#include <string_view>

#include "sim/instrument.h"

namespace sd::bench {

class Flood : public sim::Instrument {
 public:
  static constexpr std::size_t kChunk = 4096;
  static constexpr int kStarveLooks = 1000;
  static constexpr double kTick = 0.01;

  Flood(double from, char byte) : from_(from), byte_(byte) {}

  void Receive(double, std::string_view) override {}
  std::string Transmit(double now) override {
    if (starved || now < from_) return "";
    if (now != lastLook_) {
      lastLook_ = now;
      looks_ = 0;
    }
    if (++looks_ > kStarveLooks) {
      starved = true;
      return "";
    }
    return std::string(kChunk, byte_);
  }
  double NextTransmit(double now) override {
    if (starved) return sim::kNever;
    return now < from_ ? from_ : now + kTick;
  }
  void SetLine(int, int) override {}

  bool starved = false;

 private:
  double from_;
  char byte_;
  double lastLook_ = -1.0;
  int looks_ = 0;
};

}  // namespace sd::bench
