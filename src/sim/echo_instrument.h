// EchoInstrument: the simplest instrument on the line. It sends back every
// byte it receives, paced at the line speed as a real UART would send it.
#pragma once

#include "sim/instrument.h"
#include "sim/paced_line.h"

namespace sd::sim {

class EchoInstrument : public Instrument {
 public:
  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override;
  double NextTransmit(double now) override;
  void SetLine(int baud, int bitsPerCharacter) override;

 private:
  PacedLine line_;
};

}  // namespace sd::sim
