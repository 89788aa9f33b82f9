/*
 * Puts the simulated instrument for a mode on the line, building each new one around the single
 * scale made in the constructor.
 */
#include "main/demo_instruments.h"

#include <array>
#include <string_view>
#include <utility>

namespace sd {

// now_ is declared before start_ and so is set first; start_ must call the member, as the
// parameter has been moved from.
DemoInstruments::DemoInstruments(Put put, std::function<double()> now,
                                 const sim::InstrumentOptions& options)
    : put_(std::move(put)),
      now_(std::move(now)),
      options_(options),
      scale_(sim::MakeSharedScale(options)),
      start_(now_()) {}

void DemoInstruments::Connect(Demo demo) {
  static constexpr std::array<std::pair<Demo, std::string_view>, 5> kByDemo = {{
      {Demo::kTerminal, "continuous"},
      {Demo::kContinuous, "continuous"},
      {Demo::kIndicator, "indicator"},
      {Demo::kPartsCounter, "parts-counter"},
      {Demo::kHost, "host"},
  }};
  // A mode with no entry in the table leaves the line as it was.
  for (const auto& [which, name] : kByDemo) {
    if (which == demo) {
      // The new instrument's time 0 is now on the scale's time line.
      scale_->SetTimeOrigin(now_() - start_);
      put_(sim::MakeInstrument(name, options_, scale_));
      return;
    }
  }
}

}  // namespace sd
