#include "port/receive_bursts.h"

#include <algorithm>

namespace sd {

void ReceiveBursts::SetLine(const LineSettings& line) {
  characterTime_ = line.CharacterTime();
}

std::vector<ReceiveBursts::Burst> ReceiveBursts::Add(double time, std::string_view bytes) {
  std::vector<Burst> done;
  if (bytes.empty()) {
    // A read that found nothing: the burst is over once the line has been
    // quiet for two character times.
    if (time >= OverAt()) done.push_back(*Flush());
    return done;
  }
  // The bytes of one read took at least a character time each on the line,
  // so the first of them came that much before the read: a program busy for
  // a few milliseconds must not cut a burst that the line carried whole.
  const double firstArrived = time - static_cast<double>(bytes.size() - 1) * characterTime_;
  if (!open_.bytes.empty() && firstArrived - last_ >= 2 * characterTime_) {
    done.push_back(*Flush());
  }
  for (char c : bytes) {
    if (open_.bytes.empty()) open_.time = time;
    open_.bytes.push_back(c);
    if (open_.bytes.size() == kMostPerLine) done.push_back(*Flush());
  }
  last_ = time;
  return done;
}

double ReceiveBursts::OverAt() const {
  return open_.bytes.empty() ? kForever : last_ + 2 * characterTime_;
}

std::optional<ReceiveBursts::Burst> ReceiveBursts::Flush() {
  if (open_.bytes.empty()) return std::nullopt;
  Burst burst = std::move(open_);
  open_ = Burst{};
  return burst;
}

}  // namespace sd
