// The instrument each mode demonstrates when scaledemo runs with --simulate:
// the continuous indicator for the terminal mode and the remote display, the
// same indicator in demand mode for the indicator demand, the 3197 parts
// counter, and the 3160 host port at address 2. All of them look at one
// simulated scale for the whole run, so that a tare set in one mode is still
// there in the next. The shell wires modes to instruments: the simulator
// knows nothing of the program's modes.
#pragma once

#include <functional>
#include <memory>

#include "program/program_state.h"
#include "sim/instrument.h"
#include "sim/instrument_factory.h"
#include "sim/scale.h"

namespace sd {

class DemoInstruments : public InstrumentSwitch {
 public:
  // `put` places an instrument on the simulated line (nullptr: none).
  using Put = std::function<void(std::unique_ptr<sim::Instrument>)>;
  // `now` is the clock the line serves the instruments on (seconds); each
  // instrument put on the line counts its own time from 0.
  DemoInstruments(Put put, std::function<double()> now, const sim::InstrumentOptions& options = {});
  void Connect(Demo demo) override;

 private:
  Put put_;
  std::function<double()> now_;
  sim::InstrumentOptions options_;
  std::shared_ptr<sim::Scale> scale_;
  double start_;
};

}  // namespace sd
