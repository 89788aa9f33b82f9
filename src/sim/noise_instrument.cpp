#include "sim/noise_instrument.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sd::sim {

namespace {

// Nothing older than this is replayed after a silence.
constexpr double kBacklog = 1.0;

// Sequences a receiver that passed bytes to its terminal would obey: window
// titles, screen clears, colours, cursor moves, alternate screen, bell, and
// the line's own frame bytes.
constexpr std::array<std::string_view, 18> kBursts = {
    "\x1b]0;PWNED\x07",
    "\x1b]2;title\x1b\\",
    "\x1b[2J",
    "\x1b[H",
    "\x1b[31m",
    "\x1b[7m",
    "\x1b[0m",
    "\x1b[10;10H",
    "\x1b[?1049h",
    "\x1b[?25l",
    "\x1b"
    "c",
    "\x1bP1$r0m\x1b\\",
    "\x07",
    "\x02",
    "\r",
    "\r\n",
    "\x02"
    "4!",  // a continuous frame cut short after its status bytes
    "\x02"
    "2 \r",  // a line too short to hold a status reply
};

}  // namespace

NoiseInstrument::NoiseInstrument(const NoiseOptions& options)
    : options_(options), state_(options.seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}

uint32_t NoiseInstrument::Random() {
  state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<uint32_t>(state_ >> 32);
}

std::string NoiseInstrument::NextPiece() {
  const uint32_t r = Random();
  // Three pieces in four are single bytes of any value.
  if (r % 4 != 0) return std::string(1, static_cast<char>(r >> 8 & 0xFF));
  return std::string(kBursts[(r >> 8) % kBursts.size()]);
}

void NoiseInstrument::Advance(double now) {
  const double charTime = line_.CharacterTime();
  const double spacing = options_.rate > 0 ? std::max(charTime, 1.0 / options_.rate) : charTime;
  if (line_.Idle() && now - nextPieceAt_ > kBacklog) nextPieceAt_ = now - kBacklog;
  while (nextPieceAt_ <= now) {
    const std::string piece = NextPiece();
    line_.Send(nextPieceAt_, piece);
    nextPieceAt_ += spacing * static_cast<double>(piece.size());
  }
}

void NoiseInstrument::Receive(double now, std::string_view /*bytes*/) {
  Advance(now);
}

std::string NoiseInstrument::Transmit(double now) {
  Advance(now);
  return line_.Take(now);
}

double NoiseInstrument::NextTransmit(double now) {
  Advance(now);
  if (!line_.Idle()) return line_.Next();
  // The first byte of the next piece, as the paced line will time it.
  return nextPieceAt_ + line_.CharacterTime();
}

void NoiseInstrument::SetLine(int baud, int bitsPerCharacter) {
  line_.SetLine(baud, bitsPerCharacter);
}

}  // namespace sd::sim
