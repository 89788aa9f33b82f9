// Scale: the simulated weighing scale that every instrument model looks at.
// A load is put on the platform and taken off again in a repeating cycle
// (or by hand, for tests), settling with a decaying swing that shows as
// motion. The scale keeps a zero, a tare, the units and four setpoints, and
// reports every weight as whole display counts (0.01 lb with two decimals),
// already rounded to the count-by, so the instruments format them exactly.
// Everything follows from the times handed in and the seed: no clock is read
// and two scales built alike give the same readings at the same times.
// Times handed in must not go backwards by more than the motion window.
// Defaults: 100 lb by 0.02 lb; the cycle leaves the platform empty for 2 to
// 4 s, then puts on 10 % to 80 % of capacity for 4 to 8 s; a change settles
// within a division in about 1.5 to 2 s, and the reading counts as motion
// while it moves by more than a division within 0.3 s. The empty platform
// reads 0.06 lb until it is zeroed; the setpoints start at 10, 25, 50, 75 lb.
// In kg the decimals and the count-by stay the same (0.02 kg).
#pragma once

#include <cstdint>
#include <deque>

namespace sd::sim {

struct ScaleOptions {
  uint64_t seed = 1;
  double capacityLb = 100.0;   // over capacity above this gross
  int decimals = 2;            // digits after the point, lb and kg alike (0 to 5)
  int division = 2;            // count-by in display counts: 2 = 0.02
  bool cycle = true;           // loads come and go by themselves
  double pieceWeightLb = 0;    // > 0: cycle loads are whole numbers of such pieces
  double zeroOffsetLb = 0.06;  // what the empty platform reads before a zero
  double setpointsLb[4] = {10, 25, 50, 75};
};

// One reading, in display counts of the current units.
struct Reading {
  long gross = 0;
  long tare = 0;
  long net = 0;         // gross - tare
  long displayed = 0;   // net while a tare is held, else gross
  double netExact = 0;  // net before rounding, in the current units (for counting)
  bool netMode = false;
  bool negative = false;  // the displayed weight is below zero
  bool overCapacity = false;
  bool motion = false;
  bool kg = false;
  bool zeroCaptured = false;  // still and within a quarter division of zero
  bool setpointOn[4] = {false, false, false, false};
};

class Scale {
 public:
  static constexpr long kNoLimit = 1L << 40;

  explicit Scale(const ScaleOptions& options = {});

  Reading Read(double now);

  // Zero: taken only while still and within 2 % of capacity of the last zero.
  bool Zero(double now);
  // Autotare: the gross as shown becomes the tare, so the net reads zero.
  // Refused at or below zero and over capacity; taken at once even in motion.
  bool AutoTare(double now);
  void ClearTare() { tareLb_ = 0; }
  // A tare in display counts of the current units. `exact`: refuse a value
  // that is not a whole number of divisions (else round it to one).
  bool SetTare(long counts, bool exact);
  // A chain tare: added to the tare held.
  bool AddTare(long counts, bool exact);
  void SetKg(bool kg) { kg_ = kg; }
  // A setpoint in display counts of the current units, `exact` as for a tare.
  // Refused when it would read more than `most` counts in either unit: an
  // instrument's field holds it whichever unit is shown later.
  bool SetSetpoint(int index, long counts, bool exact, long most = kNoLimit);
  long Setpoint(int index) const;
  // The print ticket: adds the net to the accumulators.
  void Accumulate(double now);
  void ClearAccumulators();
  long AccumulatedNet() const { return RoundToDivision(ToCounts(accumulatedLb_)); }
  int accumulatedCount() const { return accumulatedCount_; }

  // Puts `lb` on the platform at `now` (settling from what is there); stops
  // the cycle for good.
  void PutLoad(double now, double lb);

  // For a scale that outlives the instruments looking at it, each of which
  // counts its time from 0 when it is connected: from here on every time
  // handed in is taken as `origin` + that time on the scale's own time line.
  void SetTimeOrigin(double origin) { origin_ = origin; }

  int decimals() const { return options_.decimals; }
  int division() const { return options_.division; }
  bool kg() const { return kg_; }
  // Counts per lb (or per kg) in the current units.
  double CountsPerUnit() const;

 private:
  struct Step {
    double at;
    double from;
    double to;
  };
  Reading ReadAt(double t);  // t on the scale's own time line
  void Plan(double now);
  double Platform(double t) const;  // lb on the platform at t
  double RawGross(double t) const { return Platform(t) + options_.zeroOffsetLb - zeroLb_; }
  double ToCounts(double lb) const;  // lb -> counts of the current units, unrounded
  long RoundToDivision(double counts) const;
  double FromCounts(long counts) const;  // counts of the current units -> lb
  bool Motion(double now) const;
  uint64_t Next();

  ScaleOptions options_;
  uint64_t state_;
  std::deque<Step> steps_;  // recent steps, oldest first
  double nextStepAt_ = 0;   // the cycle's next step
  bool loaded_ = false;     // the cycle's next step takes the load off
  double zeroLb_ = 0;
  double tareLb_ = 0;
  bool kg_ = false;
  double setpointLb_[4];
  double accumulatedLb_ = 0;
  int accumulatedCount_ = 0;
  double origin_ = 0;
};

}  // namespace sd::sim
