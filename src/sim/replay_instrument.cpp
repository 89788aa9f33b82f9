#include "sim/replay_instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace sd::sim {

namespace {

constexpr double kOpenLook = 0.05;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One RX line's time and bytes; false when it is no well-formed RX line.
bool ParseRx(std::string_view line, double& at, std::string& bytes, bool& isRx) {
  // "<wall> <seconds> RX <n> | <hex> | <text>"
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return isRx = false;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || line.substr(second + 1, 3) != "RX ") {
    return isRx = false;
  }
  isRx = true;
  const std::string seconds(line.substr(first + 1, second - first - 1));
  char* end = nullptr;
  at = std::strtod(seconds.c_str(), &end);
  // A time that is no finite number ("inf", "nan", 5e5000) cannot be played.
  if (end == seconds.c_str() || *end != '\0' || !std::isfinite(at)) return false;
  std::string_view rest = line.substr(second + 4);
  const std::size_t bar = rest.find(" | ");
  if (bar == std::string_view::npos) return false;
  const std::string count(rest.substr(0, bar));
  const long n = std::strtol(count.c_str(), &end, 10);
  if (end == count.c_str() || *end != '\0' || n <= 0) return false;
  rest.remove_prefix(bar + 3);
  bytes.clear();
  for (long i = 0; i < n; ++i) {
    if (rest.size() < 2) return false;
    const int hi = HexDigit(rest[0]);
    const int lo = HexDigit(rest[1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
    rest.remove_prefix(2);
    if (i + 1 < n) {
      if (rest.empty() || rest[0] != ' ') return false;
      rest.remove_prefix(1);
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<ReplayBurst>> ParseReplayLog(std::string_view log, std::string& error) {
  std::vector<ReplayBurst> bursts;
  double first = 0;
  long number = 0;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    ++number;
    double at = 0;
    std::string bytes;
    bool isRx = false;
    const bool good = ParseRx(line, at, bytes, isRx);
    if (!isRx) continue;
    if (!good) {
      error = "line " + std::to_string(number) + ": an RX line that cannot be read";
      return std::nullopt;
    }
    if (bursts.empty()) first = at;
    // A log appended to across runs starts its clock again: keep the order.
    at = std::max(at - first, bursts.empty() ? 0.0 : bursts.back().at);
    bursts.push_back({at, std::move(bytes)});
  }
  return bursts;
}

std::string SentLine(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kHex[u >> 4]);
    hex.push_back(kHex[u & 15]);
    text.push_back(u >= 0x20 && u < 0x7F ? c : '.');
  }
  return "TX " + std::to_string(bytes.size()) + " | " + hex + " | " + text;
}

ReplayInstrument::ReplayInstrument(std::vector<ReplayBurst> bursts, double speed, bool startOnOpen,
                                   Listener listener)
    : bursts_(std::move(bursts)),
      speed_(speed > 0 ? speed : 1),
      listener_(std::move(listener)),
      waiting_(startOnOpen) {}

void ReplayInstrument::Begin(double now) {
  if (start_ == kNever && (!waiting_ || openSeen_)) start_ = now;
}

void ReplayInstrument::SetLine(int, int) {
  // The first call tells the line as the server found it; a later one is
  // the host setting its port.
  if (lineSeen_) openSeen_ = true;
  lineSeen_ = true;
}

void ReplayInstrument::Receive(double now, std::string_view bytes) {
  openSeen_ = true;
  Begin(now);
  if (listener_ && !bytes.empty()) listener_(now, SentLine(bytes));
}

std::string ReplayInstrument::Transmit(double now) {
  Begin(now);
  std::string out;
  while (start_ != kNever && next_ < bursts_.size() && start_ + bursts_[next_].at / speed_ <= now) {
    out += bursts_[next_++].bytes;
  }
  return out;
}

double ReplayInstrument::NextTransmit(double now) {
  Begin(now);
  // Nothing shows when the host opens its port but that the line's settings
  // change: the server is asked to look again in a while.
  if (start_ == kNever) return now + kOpenLook;
  if (next_ >= bursts_.size()) return kNever;
  return std::max(now, start_ + bursts_[next_].at / speed_);
}

}  // namespace sd::sim
