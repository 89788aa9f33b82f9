#include "sim/uart_link.h"

#include <algorithm>
#include <utility>

namespace sd::sim {

UartLink::UartLink(std::unique_ptr<Instrument> instrument, const UartSettings& own,
                   const UartSettings& program)
    : instrument_(std::move(instrument)),
      own_(own),
      toProgram_(own, program),
      toInstrument_(program, own) {
  instrument_->SetLine(own.baud, own.BitsPerCharacter());
}

// A line server learns of the change only when it next looks, some time
// after the program made it: what came in since it last looked is read at
// the new settings, as a program that set its port and then flushed its
// input would have it.
void UartLink::SetProgramLine(const UartSettings& program, double now) {
  if (program == toProgram_.Receiver()) return;
  TakeFromInstrument(now);
  toProgram_.SetReceiver(program, std::min(pumped_, now));
  toInstrument_.SetSender(program);
  Pump(now);
}

// Puts on the wire each byte the instrument sent by `now`, its start bit one
// character time before the moment the instrument had it out. A model hands
// over several bytes at one moment only when they went out back to back.
void UartLink::TakeFromInstrument(double now) {
  const double charTime = own_.CharacterTime();
  for (int guard = 0; guard < 1000000; ++guard) {
    const double at = std::max(taken_, instrument_->NextTransmit(taken_));
    if (at > now) break;
    const std::string bytes = instrument_->Transmit(at);
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      const double done = at - static_cast<double>(bytes.size() - 1 - j) * charTime;
      toProgram_.Send(done - charTime, static_cast<unsigned char>(bytes[j]));
    }
    if (bytes.empty() && at <= taken_) break;  // nothing due after all
    taken_ = at;
  }
  taken_ = std::max(taken_, now);
}

void UartLink::Pump(double now) {
  pumped_ = std::max(pumped_, now);
  TakeFromInstrument(now);
  const std::string heard = toInstrument_.Receive(now);
  if (!heard.empty()) {
    instrument_->Receive(now, heard);
    TakeFromInstrument(now);
  }
  // A byte the instrument has begun but not finished is not on the wire yet:
  // the program's receiver reads only up to its start bit.
  const double nextStart = instrument_->NextTransmit(now) - own_.CharacterTime();
  pending_ += toProgram_.Receive(std::min(now, nextStart));
}

void UartLink::Receive(double now, std::string_view bytes) {
  Pump(now);
  toInstrument_.SendAll(now, bytes);
}

std::string UartLink::Transmit(double now) {
  Pump(now);
  return std::exchange(pending_, {});
}

double UartLink::NextTransmit(double now) {
  Pump(now);
  if (!pending_.empty()) return now;
  const double instrumentNext = instrument_->NextTransmit(now);
  double next = instrumentNext;
  // A character the program's receiver completes before the instrument's
  // next byte begins is final; one that ends later waits for that byte.
  if (const std::optional<double> read = toProgram_.NextReceived()) {
    if (*read <= instrumentNext - own_.CharacterTime()) next = std::min(next, *read);
  }
  if (const std::optional<double> heard = toInstrument_.NextReceived()) {
    next = std::min(next, *heard);
  }
  return std::max(now, next);
}

}  // namespace sd::sim
