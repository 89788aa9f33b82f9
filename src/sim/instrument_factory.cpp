/*
 * Builds instruments by name from one constant table, which is also the list given to callers.
 * MakeInstrument finds the row and calls its make function, which fills the model's options and
 * creates a scale when none was passed. MakeSharedScale applies the same seed and decimals rule,
 * so a scale built first can be handed to several instruments.
 */
#include "sim/instrument_factory.h"

#include <algorithm>

#include "sim/continuous_indicator.h"
#include "sim/host_port.h"
#include "sim/parts_counter.h"
#include "sim/weight_format.h"

namespace sd::sim {

namespace {

// Works on a copy of the model's scale defaults, so fields other than the seed and decimals keep
// them. A negative code keeps the default decimals too; others are cut to three bits, so 12 counts
// as 4.
ScaleOptions WithCommon(ScaleOptions scale, const InstrumentOptions& o) {
  scale.seed = o.seed;
  if (o.decimalCode >= 0) scale.decimals = DecimalsOf(o.decimalCode & 7);
  return scale;
}

std::unique_ptr<Instrument> MakeIndicator(const InstrumentOptions& o, std::shared_ptr<Scale> scale,
                                          bool quiet) {
  ContinuousOptions c;
  c.scale = WithCommon(c.scale, o);
  c.frameRate = o.frameRate;
  c.quiet = quiet;
  // With -1 the indicator derives the code from its scale. An explicit code goes into the status
  // byte even when a scale was passed in, so that scale should be built from the same options.
  c.decimalCode = o.decimalCode >= 0 ? o.decimalCode & 7 : -1;
  if (!scale) scale = std::make_shared<Scale>(c.scale);
  return std::make_unique<ContinuousIndicator>(std::move(scale), c);
}

// The parts counter and host lambdas spell out their return type because make_unique would
// otherwise give a pointer to the derived class, which does not fit the make field.
constexpr InstrumentKind kKinds[] = {
    {"continuous", "indicator sending continuous weight frames; obeys C, T, P, Z",
     [](const InstrumentOptions& o, std::shared_ptr<Scale> s) {
       return MakeIndicator(o, std::move(s), false);
     }},
    {"indicator", "the same indicator in demand mode: silent until C, T, P or Z",
     [](const InstrumentOptions& o, std::shared_ptr<Scale> s) {
       return MakeIndicator(o, std::move(s), true);
     }},
    {"parts-counter", "3197 parts counter: C, T, A, S, P, Z commands ended by CR",
     [](const InstrumentOptions& o, std::shared_ptr<Scale> s) -> std::unique_ptr<Instrument> {
       PartsCounterOptions p;
       p.scale = WithCommon(p.scale, o);
       if (!s) s = std::make_shared<Scale>(p.scale);
       return std::make_unique<PartsCounter>(std::move(s), p);
     }},
    {"host", "3160 indicator host port answering addressed requests",
     [](const InstrumentOptions& o, std::shared_ptr<Scale> s) -> std::unique_ptr<Instrument> {
       HostPortOptions h;
       h.scale = WithCommon(h.scale, o);
       h.address = o.address;
       if (!s) s = std::make_shared<Scale>(h.scale);
       return std::make_unique<HostPort>(std::move(s), h);
     }},
};

}  // namespace

std::span<const InstrumentKind> InstrumentKinds() {
  // The span views a table with static storage, so it stays valid for the whole run.
  return kKinds;
}

std::unique_ptr<Instrument> MakeInstrument(std::string_view name, const InstrumentOptions& options,
                                           std::shared_ptr<Scale> scale) {
  const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const InstrumentKind& k) { return k.name == name; });
  // The name must match exactly, case included.
  return kind == std::end(kKinds) ? nullptr : kind->make(options, std::move(scale));
}

std::shared_ptr<Scale> MakeSharedScale(const InstrumentOptions& options) {
  return std::make_shared<Scale>(WithCommon(ScaleOptions{}, options));
}

}  // namespace sd::sim
