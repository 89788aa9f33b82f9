// The instrument each mode demonstrates when scaledemo runs with --simulate:
// the continuous indicator for the terminal mode and the remote display, the
// same indicator in demand mode for the indicator demand, the 3197 parts
// counter, and the 3160 host port at address 2.
#pragma once

#include "platform/sim_server.h"
#include "sim/instrument_factory.h"

namespace sd::platform {

SimulatedLine::Factory DemoInstruments(const sim::InstrumentOptions& options = {});

}  // namespace sd::platform
