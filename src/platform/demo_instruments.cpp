/*
 * Maps a Demo to the name sim::MakeInstrument builds from, inside a factory that carries its own
 * copy of the options.
 */
#include "platform/demo_instruments.h"

#include <array>
#include <string_view>
#include <utility>

namespace sd::platform {

SimulatedLine::Factory DemoInstruments(const sim::InstrumentOptions& options) {
  // Captured by value: a temporary made for the default argument may be gone when the factory
  // runs.
  return [options](Demo demo) -> std::unique_ptr<sim::Instrument> {
    static constexpr std::array<std::pair<Demo, std::string_view>, 5> kByDemo = {{
        {Demo::kTerminal, "continuous"},
        {Demo::kContinuous, "continuous"},
        {Demo::kIndicator, "indicator"},
        {Demo::kPartsCounter, "parts-counter"},
        {Demo::kHost, "host"},
    }};
    for (const auto& [which, name] : kByDemo) {
      if (which == demo) return sim::MakeInstrument(name, options);
    }
    return nullptr;
  };
}

}  // namespace sd::platform
