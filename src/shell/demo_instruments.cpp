/*
 * Turns a chosen demo into a simulated instrument: Connect finds its name in a fixed table, builds
 * it with the stored options and gives it to put_.
 */
#include "shell/demo_instruments.h"

#include <array>
#include <string_view>
#include <utility>

namespace sd {

DemoInstruments::DemoInstruments(Put put, const sim::InstrumentOptions& options)
    : put_(std::move(put)), options_(options) {}

void DemoInstruments::Connect(Demo demo) {
  static constexpr std::array<std::pair<Demo, std::string_view>, 5> kByDemo = {{
      {Demo::kTerminal, "continuous"},
      {Demo::kContinuous, "continuous"},
      {Demo::kIndicator, "indicator"},
      {Demo::kPartsCounter, "parts-counter"},
      {Demo::kHost, "host"},
  }};
  // A demo without a row, such as Demo::kNone, ends the loop with put_ never called.
  for (const auto& [which, name] : kByDemo) {
    if (which == demo) {
      put_(sim::MakeInstrument(name, options_));
      return;
    }
  }
}

}  // namespace sd
