// UartLink: an instrument with a UART of its own at fixed settings, and the
// program's UART at whatever the program set, joined by two wires (see
// uart_model.h). What the instrument sends reaches the program as a receiver
// at the program's settings reads it, and what the program sends reaches the
// instrument as the instrument's receiver reads it: at a wrong setting both
// ways are garbled, and the instrument answers only what it could read.
//
// It is itself an Instrument, so a line server or the bench serves it as
// any other. Its NextTransmit also names the moments a character of the
// program's reaches the instrument, at which Transmit may give nothing.
// SetLine is ignored: the link's instrument keeps its own line, and the
// program's settings come whole through SetProgramLine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sim/instrument.h"
#include "sim/uart_model.h"

namespace sd::sim {

class UartLink : public Instrument {
 public:
  UartLink(std::unique_ptr<Instrument> instrument, const UartSettings& own,
           const UartSettings& program);

  // The program set its end of the line anew, at some moment since the link
  // last moved and at the latest at `now`.
  void SetProgramLine(const UartSettings& program, double now);
  const UartSettings& ProgramLine() const { return toProgram_.Receiver(); }
  const UartSettings& OwnLine() const { return own_; }
  Instrument& instrument() { return *instrument_; }

  void Receive(double now, std::string_view bytes) override;
  std::string Transmit(double now) override;
  double NextTransmit(double now) override;
  void SetLine(int, int) override {}

 private:
  void Pump(double now);
  void TakeFromInstrument(double now);

  std::unique_ptr<Instrument> instrument_;
  UartSettings own_;
  UartWire toProgram_;
  UartWire toInstrument_;
  std::string pending_;  // read by the program's receiver, not yet handed over
  double taken_ = 0;     // the instrument's output is on the wire up to here
  double pumped_ = 0;    // the program's receiver has read up to here
};

}  // namespace sd::sim
