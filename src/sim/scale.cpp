/*
 * Models the load as a short list of steps, each swinging from one weight to the next, and
 * computes any reading from that list and the time asked for. Plan must first add the cycle's
 * steps that are due, then Platform gives the weight, RawGross applies the offset and zero, and
 * the result becomes rounded counts. Zero, tare, setpoints and accumulators are held in lb, so
 * changing the units converts them on reading and alters nothing stored.
 */
#include "sim/scale.h"

#include <algorithm>
#include <cmath>

namespace sd::sim {

namespace {
constexpr double kLbToKg = 0.45359237;
// The platform's swing after a change: decay time and period, in seconds.
constexpr double kDecay = 0.2;
constexpr double kSwing = 0.4;
// Motion is a change of more than a division across this window, sampled.
constexpr double kMotionWindow = 0.3;
constexpr int kMotionSamples = 4;
// The cycle: empty for 2 to 4 s, loaded for 4 to 8 s.
constexpr double kEmptyMin = 2.0, kEmptySpan = 2.0;
constexpr double kHoldMin = 4.0, kHoldSpan = 4.0;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

Scale::Scale(const ScaleOptions& options) : options_(options), state_(options.seed) {
  options_.decimals = std::clamp(options_.decimals, 0, 5);
  // RoundToDivision divides by this, so it must not be 0.
  options_.division = std::max(1, options_.division);
  std::copy(std::begin(options_.setpointsLb), std::end(options_.setpointsLb), setpointLb_);
  if (options_.cycle) nextStepAt_ = kEmptyMin + kEmptySpan * (Next() % 1000) / 1000.0;
}

// splitmix64: small, fast and the same on every machine.
uint64_t Scale::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Each step is dated at its planned time, not at the time of the call, so the loads are the same
// however often the scale is read.
void Scale::Plan(double now) {
  while (options_.cycle && nextStepAt_ <= now) {
    const double at = nextStepAt_;
    // Taken before the new step is added, so the swing starts from the weight the previous step
    // had reached.
    const double from = Platform(at);
    double to = 0;
    if (!loaded_) {
      if (options_.pieceWeightLb > 0) {
        // With 50 lb and 0.25 lb pieces this is 160, so a load is 1 to 160 pieces.
        const long most =
            std::max(1L, std::lround(0.8 * options_.capacityLb / options_.pieceWeightLb));
        const long pieces = 1 + static_cast<long>(Next() % static_cast<uint64_t>(most));
        to = static_cast<double>(pieces) * options_.pieceWeightLb;
      } else {
        to = options_.capacityLb * (0.1 + 0.7 * static_cast<double>(Next() % 10000) / 10000.0);
      }
      nextStepAt_ = at + kHoldMin + kHoldSpan * static_cast<double>(Next() % 1000) / 1000.0;
    } else {
      nextStepAt_ = at + kEmptyMin + kEmptySpan * static_cast<double>(Next() % 1000) / 1000.0;
    }
    loaded_ = !loaded_;
    steps_.push_back({at, from, to});
    while (steps_.size() > 4) steps_.pop_front();
  }
}

// The latest step begun by `t` decides the weight. Going from 0 to 10 lb, the platform reads about
// 13.68 lb after 0.2 s: half a period, with the swing decayed to 0.368.
double Scale::Platform(double t) const {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->at <= t) {
      const double dt = t - it->at;
      return it->to +
             (it->from - it->to) * std::exp(-dt / kDecay) * std::cos(2 * kPi * dt / kSwing);
    }
  }
  return steps_.empty() ? 0.0 : steps_.front().from;
}

double Scale::CountsPerUnit() const {
  return std::pow(10.0, options_.decimals);
}

double Scale::ToCounts(double lb) const {
  return (kg_ ? lb * kLbToKg : lb) * CountsPerUnit();
}

double Scale::FromCounts(long counts) const {
  const double units = static_cast<double>(counts) / CountsPerUnit();
  return kg_ ? units / kLbToKg : units;
}

long Scale::RoundToDivision(double counts) const {
  const long d = options_.division;
  return std::lround(counts / static_cast<double>(d)) * d;
}

bool Scale::Motion(double now) const {
  double low = RawGross(now), high = low;
  for (int i = 1; i < kMotionSamples; ++i) {
    // Looks back 0.1, 0.2 and 0.3 s, which is why steps already passed are kept.
    const double w = RawGross(now - kMotionWindow * i / (kMotionSamples - 1));
    low = std::min(low, w);
    high = std::max(high, w);
  }
  return ToCounts(high) - ToCounts(low) > options_.division;
}

Reading Scale::Read(double now) {
  // Zero and PutLoad add the origin themselves; callers of Read must pass the time without it.
  return ReadAt(now + origin_);
}

Reading Scale::ReadAt(double now) {
  Plan(now);
  Reading r;
  const double gross = RawGross(now);
  r.kg = kg_;
  r.gross = RoundToDivision(ToCounts(gross));
  r.tare = RoundToDivision(ToCounts(tareLb_));
  // Subtracting the rounded weights keeps the shown figures consistent: 12.34 gross less 2.00 tare
  // is exactly 10.34 net.
  r.net = r.gross - r.tare;
  r.netExact = ToCounts(gross - tareLb_) / CountsPerUnit();
  r.netMode = r.tare != 0;
  r.displayed = r.netMode ? r.net : r.gross;
  r.negative = r.displayed < 0;
  r.overCapacity = r.gross > RoundToDivision(ToCounts(options_.capacityLb));
  r.motion = Motion(now);
  // With a count-by of 2 this is half a count, so the unzeroed 0.06 lb does not qualify.
  r.zeroCaptured = !r.motion && std::abs(ToCounts(gross)) <= 0.25 * options_.division;
  for (int i = 0; i < 4; ++i) r.setpointOn[i] = r.net >= Setpoint(i);
  return r;
}

bool Scale::Zero(double now) {
  now += origin_;
  Plan(now);
  const double gross = RawGross(now);
  if (Motion(now) || std::abs(gross) > 0.02 * options_.capacityLb) return false;
  // `gross` already has the last zero taken off, so it is added: after the first zero of an empty
  // platform, zeroLb_ is 0.06.
  zeroLb_ += gross;
  return true;
}

bool Scale::AutoTare(double now) {
  const Reading r = Read(now);
  if (r.gross <= 0 || r.overCapacity) return false;
  tareLb_ = FromCounts(r.gross);
  return true;
}

bool Scale::SetTare(long counts, bool exact) {
  if (counts < 0 || (exact && counts % options_.division != 0)) return false;
  const long rounded = RoundToDivision(static_cast<double>(counts));
  if (rounded > RoundToDivision(ToCounts(options_.capacityLb))) return false;
  tareLb_ = FromCounts(rounded);
  return true;
}

bool Scale::AddTare(long counts, bool exact) {
  // The sum passes SetTare's checks, so a total over capacity is refused and the held tare stays.
  return SetTare(RoundToDivision(ToCounts(tareLb_)) + counts, exact);
}

bool Scale::SetSetpoint(int index, long counts, bool exact, long most) {
  if (index < 0 || index > 3 || counts < 0) return false;
  if (exact && counts % options_.division != 0) return false;
  const double lb = FromCounts(RoundToDivision(static_cast<double>(counts)));
  const double perUnit = CountsPerUnit();
  // With `most` at 9999, 50 kg is 5000 counts in kg but 11024 in lb, so it is refused.
  if (RoundToDivision(lb * perUnit) > most || RoundToDivision(lb * kLbToKg * perUnit) > most) {
    return false;
  }
  setpointLb_[index] = lb;
  return true;
}

long Scale::Setpoint(int index) const {
  return RoundToDivision(ToCounts(setpointLb_[index]));
}

void Scale::Accumulate(double now) {
  const Reading r = Read(now);
  accumulatedLb_ += FromCounts(r.net);
  ++accumulatedCount_;
}

void Scale::ClearAccumulators() {
  accumulatedLb_ = 0;
  accumulatedCount_ = 0;
}

void Scale::PutLoad(double now, double lb) {
  now += origin_;
  Plan(now);
  // Cleared only after Plan, so cycle steps already due still happen and the new load settles from
  // them.
  options_.cycle = false;
  steps_.push_back({now, Platform(now), lb});
  while (steps_.size() > 4) steps_.pop_front();
}

}  // namespace sd::sim
