// ReplayInstrument: plays back what a traffic log recorded as received (its
// RX lines) at the times it was received, so that a session recorded at a
// site can be watched again; what the host sends meanwhile goes to a
// listener, one line a burst as the log writes it ("TX 3 | 50 0D 0A | P..").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/instrument.h"

namespace sd::sim {

struct ReplayBurst {
  double at;  // seconds after the log's first received bytes
  std::string bytes;
};

// The RX lines of a traffic log ("<wall time> <seconds> RX <n> | <hex> | <text>"),
// in order; lines of any other kind are passed over. Nothing, with the
// number of the offending line in `error`, for an RX line that is cut short
// or whose count and bytes disagree.
std::optional<std::vector<ReplayBurst>> ParseReplayLog(std::string_view log, std::string& error);

// "TX 3 | 50 0D 0A | P..": how the log writes a burst sent.
std::string SentLine(std::string_view bytes);

class ReplayInstrument : public Instrument {
 public:
  using Listener = std::function<void(double at, const std::string& line)>;

  // `speed` > 1 plays faster. With `startOnOpen`, the first bytes go out
  // once the host sets the line (opens its port) or sends something, not
  // before: a pseudo-terminal's open throws away what waited on it.
  ReplayInstrument(std::vector<ReplayBurst> bursts, double speed, bool startOnOpen,
                   Listener listener);

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override;
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override;

 private:
  void Begin(double now);

  std::vector<ReplayBurst> bursts_;
  double speed_;
  Listener listener_;
  std::size_t next_ = 0;
  double start_ = kNever;
  bool waiting_;  // for the host's open
  bool lineSeen_ = false;
  bool openSeen_ = false;
};

}  // namespace sd::sim
