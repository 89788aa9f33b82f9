/*
 * Queues received bytes on a paced line at their arrival time; Transmit hands back what that line
 * has released by `now`.
 */
#include "sim/echo_instrument.h"

namespace sd::sim {

void EchoInstrument::Receive(double now, std::string_view bytes) {
  line_.Send(now, bytes);
}

std::string EchoInstrument::Transmit(double now) {
  return line_.Take(now);
}

double EchoInstrument::NextTransmit(double /*now*/) {
  return line_.Next();
}

void EchoInstrument::SetLine(int baud, int bitsPerCharacter) {
  line_.SetLine(baud, bitsPerCharacter);
}

}  // namespace sd::sim
