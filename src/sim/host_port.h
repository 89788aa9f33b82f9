// HostPort: the 3160 indicator's addressed, polled host port. A request is
// STX, the address digit, a body and CR. Only requests with the port's own
// address are answered; another address, an empty body (such as a second CR)
// or a body it does not know gets no answer at all, as an addressed port on
// a shared line must stay silent. Answers are one line ended by CR alone:
// the address, a blank, the two command letters, then the value:
//   "UB" displayed, "UC" gross, "UD" tare, "UE" net: value right-aligned in 8
//        "2 UC   -12.34"
//   "UI" status bytes as characters 5 and 6, each 0x40 | bits:
//        A: net 1, minus 2, over range 4, motion 8, kg 16, zero captured 32
//        B: setpoint 1 to 4 output on: 1, 2, 4, 8            "2 UI@A"
//   "UL" to "UO" setpoint 1 to 4, right-aligned in 7         "2 UL  25.00"
// Downloads and controls are not answered:
//   "DD" + 8 digits    chain tare, added to the tare held
//   "DL" to "DO" + 7 digits   setpoint 1 to 4
//   "DK" + 2 bytes     control: 0x50 0x7E autotare, 0x48 0x7E clear tare,
//                      0x40 0x7F clear accumulators, 0x41 0x7E print (adds the
//                      net to the accumulators), 0x44 0x7E kg, 0x42 0x7E lb,
//                      0x60 0x7E zero
// Download digits are display counts without the point (2500 = 25.00); a
// value that is not a whole number of divisions is ignored, and so is a
// setpoint that its 7-character field could not show, in lb or in kg
// (9999.98 is the most at two decimals).
#pragma once

#include <memory>
#include <string>

#include "sim/instrument.h"
#include "sim/paced_line.h"
#include "sim/scale.h"

namespace sd::sim {

struct HostPortOptions {
  ScaleOptions scale;        // 100 lb by 0.02 lb
  int address = 2;           // 2 to 9 as the program offers; any digit works
  double replyDelay = 0.03;  // from the request's CR to the answer's first byte
};

class HostPort : public Instrument {
 public:
  // With a scale of its own, built from `options.scale`.
  explicit HostPort(const HostPortOptions& options = {});
  // Looking at `scale`, which other models may share (`options.scale` unused).
  HostPort(std::shared_ptr<Scale> scale, const HostPortOptions& options);

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override { return line_.Take(now); }
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override { line_.SetLine(baud, bitsPerCharacter); }

  Scale& scale() { return *scale_; }

 private:
  void Request(double now, std::string_view frame);
  std::string Answer(double now, std::string_view body);

  HostPortOptions options_;
  std::shared_ptr<Scale> scale_;
  PacedLine line_;
  bool inRequest_ = false;
  bool overlong_ = false;
  std::string request_;
};

}  // namespace sd::sim
