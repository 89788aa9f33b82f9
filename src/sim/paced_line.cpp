/*
 * Stamps each byte with its completion time as it is queued, so Take and Next only compare times.
 */
#include "sim/paced_line.h"

#include <algorithm>

namespace sd::sim {

void PacedLine::SetLine(int baud, int bitsPerCharacter) {
  if (baud > 0 && bitsPerCharacter > 0) charTime_ = static_cast<double>(bitsPerCharacter) / baud;
}

void PacedLine::Send(double now, std::string_view bytes) {
  // New bytes follow those still queued; at 9600 baud and 10 bits, two sent at 0 complete at 1.04
  // and 2.08 ms.
  double t = std::max(now, queue_.empty() ? now : lineFree_);
  for (char c : bytes) {
    t += charTime_;
    queue_.push_back({t, c});
  }
  lineFree_ = t;
}

std::string PacedLine::Take(double now) {
  std::string out;
  while (!queue_.empty() && queue_.front().done <= now) {
    out.push_back(queue_.front().value);
    queue_.pop_front();
  }
  return out;
}

double PacedLine::Next() const {
  return queue_.empty() ? kNever : queue_.front().done;
}

}  // namespace sd::sim
