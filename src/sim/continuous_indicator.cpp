/*
 * Turns scale readings into a paced stream of weight frames and obeys the command bytes that act
 * on the scale. Receive, Transmit and NextTransmit first run Advance, which brings the stream up
 * to `now`. Bytes released during that catch-up gather in out_, and Transmit hands them over ahead
 * of what the line releases last, so their order holds.
 */
#include "sim/continuous_indicator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sim/weight_format.h"

namespace sd::sim {

namespace {
constexpr char kStx = 2;
// Frames older than this are not replayed after a long silence: no receive
// queue would have held them.
constexpr double kBacklog = 60.0;
}  // namespace

ContinuousIndicator::ContinuousIndicator(const ContinuousOptions& options)
    : ContinuousIndicator(std::make_shared<Scale>(options.scale), options) {}

// A rate outside 0.1 to 1000, NaN included, falls back to 10 frames a second, so period_ is never
// zero or negative. decimalCode_ reads scale_, which must be non-null and stay declared before it.
ContinuousIndicator::ContinuousIndicator(std::shared_ptr<Scale> scale,
                                         const ContinuousOptions& options)
    : options_(options),
      scale_(std::move(scale)),
      period_(1.0 /
              (options.frameRate >= 0.1 && options.frameRate <= 1000 ? options.frameRate : 10.0)),
      decimalCode_(options.decimalCode >= 0 ? options.decimalCode & 7
                                            : DecimalCode(scale_->decimals())) {}

std::string ContinuousIndicator::Frame(const Reading& r, bool print) const {
  std::string frame(1, kStx);
  frame += static_cast<char>(0x30 | decimalCode_);
  // The 0x20 base keeps the byte printable: net mode in motion, in lb, gives 0x20 | 1 | 8 = 0x29.
  frame += static_cast<char>(0x20 | (r.netMode ? 1 : 0) | (r.negative ? 2 : 0) |
                             (r.overCapacity ? 4 : 0) | (r.motion ? 8 : 0) | (r.kg ? 16 : 0));
  frame += static_cast<char>(0x20 | (print ? 8 : 0));
  frame += ZeroFilled(r.displayed, 6);
  frame += ZeroFilled(r.tare, 6);
  frame += '\r';
  return frame;
}

std::string ContinuousIndicator::Printout(const Reading& r) const {
  const int d = scale_->decimals();
  const char* units = r.kg ? "kg" : "lb";
  return std::string(1, kStx) + PrintoutLine("GROSS", DecimalText(r.gross, d), units) +
         PrintoutLine("TARE", DecimalText(r.tare, d), units) +
         PrintoutLine("NET", DecimalText(r.net, d), units);
}

// Puts on the line every frame due by `now`. A frame never cuts into bytes
// still going out (a printout): it waits until the line is free, and the
// frames after it keep their spacing from there.
void ContinuousIndicator::Advance(double now) {
  if (options_.quiet) return;
  if (now - nextFrameAt_ > kBacklog && line_.Idle()) {
    // Skips whole periods, so the frame spacing is kept: with a period of 0.1, a next frame at 0
    // and `now` at 100, it moves to about 40.
    nextFrameAt_ += std::floor((now - kBacklog - nextFrameAt_) / period_) * period_;
  }
  while (nextFrameAt_ <= now) {
    out_ += line_.Take(nextFrameAt_);
    if (!line_.Idle()) {
      nextFrameAt_ = line_.Next();
      continue;
    }
    // Reads the scale at the frame's own due time, not at `now`, so frames sent while catching up
    // show the weight as it was then.
    line_.Send(nextFrameAt_, Frame(scale_->Read(nextFrameAt_), printFlag_));
    printFlag_ = false;
    nextFrameAt_ += period_;
  }
}

void ContinuousIndicator::Receive(double now, std::string_view bytes) {
  // Frames due before the command must go out first, or they would show its effect too early.
  Advance(now);
  for (char c : bytes) {
    switch (c) {
      case 'C':
        scale_->ClearTare();
        break;
      case 'T':
        scale_->AutoTare(now);
        break;
      case 'Z':
        scale_->Zero(now);
        break;
      case 'P':
        out_ += line_.Take(now);
        line_.Send(now + options_.printDelay, Printout(scale_->Read(now)));
        printFlag_ = true;
        break;
      default:
        break;
    }
  }
}

std::string ContinuousIndicator::Transmit(double now) {
  Advance(now);
  std::string out = std::move(out_);
  // A moved-from string has unspecified contents, so it is cleared before reuse.
  out_.clear();
  out += line_.Take(now);
  return out;
}

double ContinuousIndicator::NextTransmit(double now) {
  Advance(now);
  if (!out_.empty()) return now;
  if (!line_.Idle()) return std::max(now, line_.Next());
  if (options_.quiet) return kNever;
  // Advance has left nextFrameAt_ after `now`; the frame's first byte is out one character time
  // after its start.
  return nextFrameAt_ + line_.CharacterTime();
}

}  // namespace sd::sim
