// PartsCounter: the 3197 parts-counting scale. Commands are a letter, an
// optional value and CR (an LF after the CR is ignored):
//   "C"        clear to home: tare cleared, average piece weight (APW) and count to none
//   "T"        autotare          "T" value  tare weight, e.g. "T00025" or "T0001.5"
//   "A" value  APW, e.g. "A2.5"  "S" value  sample size: APW = net / pieces on the scale
//   "P"        print             "Z"        zero
// Values are in the scale's units with at most one point; a tare is rounded
// to the count-by. Unknown letters, a missing or malformed value, a zero APW
// or sample size, or a sample with nothing on the scale: ignored, no reply.
// Pieces counted = net / APW, rounded. The printout after "P":
//   STX "GROSS     12.34 lb" CR LF "TARE       2.00 lb" CR LF "NET       10.34 lb" CR LF
//       "APW      0.2500 lb" CR LF "COUNT         41 pcs" CR LF
// The APW is shown with two more decimals than the weights.
#pragma once

#include <memory>
#include <string>

#include "sim/instrument.h"
#include "sim/paced_line.h"
#include "sim/scale.h"

namespace sd::sim {

// The parts counter's scale: 50 lb by 0.02 lb, cycle loads of 0.25 lb pieces.
ScaleOptions PartsCounterScale();

struct PartsCounterOptions {
  ScaleOptions scale = PartsCounterScale();
  double replyDelay = 0.03;  // from the CR of "P" to the printout's first byte
};

class PartsCounter : public Instrument {
 public:
  // With a scale of its own, built from `options.scale`.
  explicit PartsCounter(const PartsCounterOptions& options = {});
  // Looking at `scale`, which other models may share (`options.scale` unused).
  PartsCounter(std::shared_ptr<Scale> scale, const PartsCounterOptions& options);

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override { return line_.Take(now); }
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override { line_.SetLine(baud, bitsPerCharacter); }

  Scale& scale() { return *scale_; }
  double apw() const { return apw_; }  // in the scale's units; 0: none
  std::string Printout(double now);

 private:
  void Command(double now, const std::string& command);

  PartsCounterOptions options_;
  std::shared_ptr<Scale> scale_;
  PacedLine line_;
  std::string command_;
  bool overlong_ = false;
  double apw_ = 0;
};

}  // namespace sd::sim
