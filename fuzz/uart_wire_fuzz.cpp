// Any bytes sent at any supported settings and read at any others: the wire
// never gives more characters than the line had falling edges, reading in
// pieces gives what reading at once gives, and the same settings at both
// ends give the bytes back (their data bits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/uart_model.h"

namespace {

constexpr int kBauds[] = {75,   110,  150,   300,   600,   1200,  2400,
                          4800, 9600, 19200, 38400, 57600, 115200};

sd::sim::UartSettings SettingsOf(std::uint8_t code) {
  static constexpr char kParity[] = {'N', 'E', 'O'};
  return {kBauds[code % 13], kParity[(code / 13) % 3], (code / 39) % 2 == 0 ? 7 : 8,
          1 + (code / 78) % 2};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const sd::sim::UartSettings sender = SettingsOf(data[0]);
  const sd::sim::UartSettings receiver = SettingsOf(data[1]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::string whole = sd::sim::ReadAs(sender, receiver, bytes);
  // At most one character a falling edge, and a character has at most five.
  if (whole.size() > 5 * bytes.size()) std::abort();

  sd::sim::UartWire wire(sender, receiver);
  const double end = wire.SendAll(0.0, bytes);
  std::string pieces;
  const double step = sender.CharacterTime() * 0.37;
  for (double t = 0; t < end + 1.0; t += step) pieces += wire.Receive(t);
  pieces += wire.Receive(end + 2.0);
  if (pieces != whole) std::abort();

  if (sender == receiver) {
    std::string expected(bytes);
    for (char& c : expected) c = static_cast<char>(c & ((1 << sender.dataBits) - 1));
    if (whole != expected) std::abort();
  }
  return 0;
}
