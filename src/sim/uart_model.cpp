#include "sim/uart_model.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sd::sim {

namespace {

// Ticks a second: twice the least common multiple of the baud rates from 75
// to 115200, so that a bit time and half a bit time are whole ticks at every
// one of them.
constexpr int64_t kTicks = 2534400;

int64_t ToTicks(double seconds) {
  return std::llround(seconds * static_cast<double>(kTicks));
}

double ToSeconds(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicks);
}

int64_t BitTicks(int baud) {
  return baud > 0 ? kTicks / baud : kTicks;
}

int64_t HalfBitTicks(int baud) {
  return baud > 0 ? kTicks / (2 * static_cast<int64_t>(baud)) : kTicks / 2;
}

}  // namespace

bool UartBaudSupported(int baud) {
  return baud > 0 && kTicks % (2 * static_cast<int64_t>(baud)) == 0;
}

UartWire::UartWire(const UartSettings& sender, const UartSettings& receiver)
    : sender_(sender), receiver_(receiver) {}

void UartWire::SetSender(const UartSettings& sender) {
  sender_ = sender;
}

void UartWire::SetReceiver(const UartSettings& receiver, double at) {
  receiver_ = receiver;
  searchFrom_ = std::max(searchFrom_, ToTicks(at));
  Prune();
}

double UartWire::Send(double start, unsigned char c) {
  Character ch;
  ch.start = std::max(ToTicks(start), lineFree_);
  ch.bitTime = BitTicks(sender_.baud);
  ch.bits = sender_.BitsPerCharacter();
  const int data = std::clamp(sender_.dataBits, 5, 8);
  const unsigned value = c & ((1u << data) - 1);
  uint32_t levels = value << 1;  // the start bit is low
  int next = 1 + data;
  if (sender_.parity != 'N') {
    const bool ones = (std::popcount(value) & 1) != 0;
    const bool bit = sender_.parity == 'O' ? !ones : ones;
    levels |= static_cast<uint32_t>(bit) << next++;
  }
  for (; next < ch.bits; ++next) levels |= 1u << next;  // stop bits
  ch.levels = levels;
  line_.push_back(ch);
  lineFree_ = ch.End();
  return ToSeconds(lineFree_);
}

double UartWire::SendAll(double start, std::string_view bytes) {
  double end = std::max(start, LineFree());
  for (char c : bytes) end = Send(start, static_cast<unsigned char>(c));
  return end;
}

double UartWire::LineFree() const {
  return ToSeconds(lineFree_);
}

int UartWire::Level(int64_t t) const {
  // The last character that starts at or before t.
  auto it = std::upper_bound(line_.begin(), line_.end(), t,
                             [](int64_t at, const Character& ch) { return at < ch.start; });
  if (it == line_.begin()) return 1;
  const Character& ch = *std::prev(it);
  if (t >= ch.End()) return 1;  // idle
  return static_cast<int>((ch.levels >> ((t - ch.start) / ch.bitTime)) & 1u);
}

std::optional<int64_t> UartWire::NextFallingEdge(int64_t after) const {
  auto it = std::upper_bound(line_.begin(), line_.end(), after,
                             [](int64_t at, const Character& ch) { return at < ch.End(); });
  for (; it != line_.end(); ++it) {
    const Character& ch = *it;
    for (int j = 0; j < ch.bits; ++j) {
      const int64_t edge = ch.start + j * ch.bitTime;
      if (edge <= after) continue;
      // Before a start bit the line is high: a stop bit or idle.
      const bool highBefore = j == 0 || ((ch.levels >> (j - 1)) & 1u) != 0;
      if (highBefore && ((ch.levels >> j) & 1u) == 0) return edge;
    }
  }
  return std::nullopt;
}

std::optional<UartWire::Decoded> UartWire::DecodeNext() const {
  const int64_t half = HalfBitTicks(receiver_.baud);
  const int data = std::clamp(receiver_.dataBits, 5, 8);
  int64_t from = searchFrom_;
  for (;;) {
    const std::optional<int64_t> edge = NextFallingEdge(from);
    if (!edge) return std::nullopt;
    // Sample k sits in the middle of the receiver's k-th bit time.
    auto sample = [&](int k) { return Level(*edge + (2 * k + 1) * half); };
    if (sample(0) != 0) {  // a glitch, not a start bit
      from = *edge + half;
      continue;
    }
    unsigned value = 0;
    for (int i = 0; i < data; ++i) value |= static_cast<unsigned>(sample(1 + i)) << i;
    int k = 1 + data;
    bool parityGood = true;
    if (receiver_.parity != 'N') {
      const int ones = std::popcount(value) + sample(k++);
      parityGood = receiver_.parity == 'O' ? (ones & 1) == 1 : (ones & 1) == 0;
    }
    const bool stopGood = sample(k) != 0;
    const bool error = !parityGood || !stopGood;
    return Decoded{*edge + (2 * k + 1) * half, static_cast<unsigned char>(error ? 0 : value),
                   error};
  }
}

std::string UartWire::Receive(double until) {
  const int64_t limit = ToTicks(until);
  std::string out;
  for (;;) {
    const std::optional<Decoded> next = DecodeNext();
    if (!next || next->done > limit) break;
    out.push_back(static_cast<char>(next->value));
    if (next->error) ++errors_;
    searchFrom_ = next->done;
  }
  Prune();
  return out;
}

std::optional<double> UartWire::NextReceived() const {
  const std::optional<Decoded> next = DecodeNext();
  if (!next) return std::nullopt;
  return ToSeconds(next->done);
}

void UartWire::Prune() {
  while (!line_.empty() && line_.front().End() <= searchFrom_) line_.pop_front();
}

std::string ReadAs(const UartSettings& sender, const UartSettings& receiver,
                   std::string_view bytes) {
  UartWire wire(sender, receiver);
  const double end = wire.SendAll(0.0, bytes);
  // Long enough for the slowest receiver to finish a character begun at the end.
  return wire.Receive(end + 1.0);
}

}  // namespace sd::sim
