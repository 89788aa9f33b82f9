// ContinuousIndicator: the weighing indicator with continuous output and the
// one-byte demand commands. While streaming it sends a 17-byte frame several
// times a second:
//   STX, A, B, C, six-digit displayed weight, six-digit tare, CR
//   A = 0x30 | decimal-point code (bits 0-2)
//   B = 0x20 | net 1, displayed weight negative 2, over capacity 4, motion 8, kg 16
//   C = 0x20 | print 8 (only in the first frame after a printout)
// The weights carry no sign and no point: 12.34 lb shows as "001234".
// Demand commands, single bytes with nothing after them: "C" clear tare,
// "T" autotare, "P" print, "Z" zero (as the scale allows: see scale.h); any
// other byte is ignored. After "P" it lets the frame in progress finish,
// sends the printout
//   STX "GROSS     12.34 lb" CR LF "TARE       2.00 lb" CR LF "NET       10.34 lb" CR LF
// and then goes on with the frames; a frame that falls due while the
// printout is on the line waits for its end, and the rest keep their spacing
// from there. Defaults: 10 frames a second, decimal-point code 4 (12.34).
// Quiet (demand mode): no frames at all, so a print request is answered by a
// printout that starts with its STX and nothing else is on the line.
#pragma once

#include <memory>
#include <string>

#include "sim/instrument.h"
#include "sim/paced_line.h"
#include "sim/scale.h"

namespace sd::sim {

struct ContinuousOptions {
  ScaleOptions scale;
  double frameRate = 10;     // frames a second; a frame is 17.7 ms at 9600 baud, 7E1
  bool quiet = false;        // true: no continuous output, demand replies only
  int decimalCode = -1;      // status byte A's code; -1: the scale's own (code 4 at 2 decimals)
  double printDelay = 0.02;  // the printout starts this long after the "P" (or later: see above)
};

class ContinuousIndicator : public Instrument {
 public:
  // With a scale of its own, built from `options.scale`.
  explicit ContinuousIndicator(const ContinuousOptions& options = {});
  // Looking at `scale`, which other models may share (`options.scale` unused).
  ContinuousIndicator(std::shared_ptr<Scale> scale, const ContinuousOptions& options);

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override;
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override { line_.SetLine(baud, bitsPerCharacter); }

  Scale& scale() { return *scale_; }
  // The frame the indicator would send for `reading` (with the print bit when `print`).
  std::string Frame(const Reading& reading, bool print) const;
  std::string Printout(const Reading& reading) const;

 private:
  void Advance(double now);

  ContinuousOptions options_;
  std::shared_ptr<Scale> scale_;
  PacedLine line_;
  std::string out_;  // bytes already gone out, not yet handed over
  double period_;
  double nextFrameAt_ = 0;
  bool printFlag_ = false;
  int decimalCode_;
};

}  // namespace sd::sim
