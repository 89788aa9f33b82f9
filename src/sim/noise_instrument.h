// NoiseInstrument: a line that carries garbage. It ignores what it receives
// and sends, paced at the line speed, a seeded stream of random bytes (every
// value from 0 to 255) mixed with bursts that a careless receiver would act
// on: terminal escape and title sequences, and the frame bytes of the
// instruments (STX, CR, LF, a frame cut short). The same seed gives the same
// stream. What went out while nobody listened is not replayed beyond about a
// second, as no receive buffer would hold it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/instrument.h"
#include "sim/paced_line.h"

namespace sd::sim {

struct NoiseOptions {
  uint64_t seed = 1;
  // Bytes a second; 0 or more than the line carries: as fast as the line goes.
  double rate = 0;
};

class NoiseInstrument : public Instrument {
 public:
  explicit NoiseInstrument(const NoiseOptions& options = {});

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override;
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override;

  // The next piece of the stream: one random byte or one burst.
  std::string NextPiece();

 private:
  void Advance(double now);
  uint32_t Random();

  NoiseOptions options_;
  uint64_t state_;
  PacedLine line_;
  double nextPieceAt_ = 0;  // when the next piece starts to go out
};

}  // namespace sd::sim
