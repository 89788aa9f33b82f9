// The instruments scalesim and the simulated port can play, by name:
//   "continuous"     indicator streaming continuous frames, with demand commands
//   "indicator"      the same indicator in demand mode: quiet until asked
//   "parts-counter"  3197 parts counter
//   "host"           3160 indicator's host port
// MakeInstrument gives nullptr for a name not in the table. Given a scale,
// the instrument looks at it (several instruments in turn can share one);
// without, it has a scale of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "sim/instrument.h"
#include "sim/scale.h"

namespace sd::sim {

struct InstrumentOptions {
  uint64_t seed = 1;      // the load cycle's seed
  double frameRate = 10;  // continuous frames a second
  int address = 2;        // host port address digit
  int decimalCode = -1;   // 0 to 7: decimal-point code (and the scale's decimals);
                          // -1: 4, two decimals
};

struct InstrumentKind {
  std::string_view name;
  std::string_view description;  // one line for --help
  std::unique_ptr<Instrument> (*make)(const InstrumentOptions&, std::shared_ptr<Scale>);
};

std::span<const InstrumentKind> InstrumentKinds();
std::unique_ptr<Instrument> MakeInstrument(std::string_view name, const InstrumentOptions& options,
                                           std::shared_ptr<Scale> scale = nullptr);
// The scale every instrument shares: 100 lb by 0.02 lb, with the seed and the
// decimals of `options`.
std::shared_ptr<Scale> MakeSharedScale(const InstrumentOptions& options);

}  // namespace sd::sim
