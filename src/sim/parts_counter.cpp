/*
 * Gathers received characters into a command until CR, acts on the scale or the piece weight, and
 * answers only a print request. Weights and tare live in the scale, which may be shared; the piece
 * weight is kept here and survives until it is replaced or cleared. A printout is queued on the
 * paced line with a delay, and Transmit later takes the bytes that are due.
 */
#include "sim/parts_counter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "sim/weight_format.h"

namespace sd::sim {

namespace {
constexpr char kStx = 2;
constexpr size_t kLongestCommand = 16;

// Digits with at most one point, e.g. "0001.5" or "25"; nothing else.
std::optional<double> ParseValue(std::string_view text, bool pointAllowed) {
  // The length limit keeps the running value small enough for the later conversion to long.
  if (text.empty() || text.size() > 10) return std::nullopt;
  double value = 0, scale = 0;
  bool digit = false;
  for (char c : text) {
    // A zero `scale` means no point yet, so a second point falls through and is refused; in "2.5"
    // the 5 is added as 5 * 0.1.
    if (c == '.' && pointAllowed && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        scale /= 10;
        value += (c - '0') * scale;
      }
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return value;
}
}  // namespace

ScaleOptions PartsCounterScale() {
  ScaleOptions s;
  s.capacityLb = 50;
  s.pieceWeightLb = 0.25;
  s.setpointsLb[0] = 5;
  s.setpointsLb[1] = 10;
  s.setpointsLb[2] = 20;
  s.setpointsLb[3] = 40;
  return s;
}

PartsCounter::PartsCounter(const PartsCounterOptions& options)
    : PartsCounter(std::make_shared<Scale>(options.scale), options) {}

PartsCounter::PartsCounter(std::shared_ptr<Scale> scale, const PartsCounterOptions& options)
    : options_(options), scale_(std::move(scale)) {}

void PartsCounter::Receive(double now, std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r') {
      // A command over 16 characters is dropped whole, so its first part is never obeyed.
      if (!overlong_) Command(now, command_);
      command_.clear();
      overlong_ = false;
    } else if (c == '\n' && command_.empty()) {
      // the LF of a CR LF ending
    } else if (command_.size() < kLongestCommand) {
      command_ += c;
    } else {
      overlong_ = true;
    }
  }
}

void PartsCounter::Command(double now, const std::string& command) {
  if (command.empty()) return;
  const std::string_view value = std::string_view(command).substr(1);
  switch (command[0]) {
    case 'C':
      if (!value.empty()) return;
      scale_->ClearTare();
      apw_ = 0;
      break;
    case 'T':
      if (value.empty()) {
        scale_->AutoTare(now);
      } else if (auto tare = ParseValue(value, true)) {
        // With two decimals and a count-by of 2, "T1.25" gives 125 counts, which SetTare rounds to
        // 126.
        scale_->SetTare(std::lround(*tare * scale_->CountsPerUnit()), false);
      }
      break;
    case 'A':
      if (auto apw = ParseValue(value, true); apw && *apw > 0) apw_ = *apw;
      break;
    case 'S':
      if (auto pieces = ParseValue(value, false); pieces && *pieces >= 1) {
        // The unrounded net keeps the display's rounding out of the piece weight: 5 lb with "S25"
        // gives 0.2.
        const double net = scale_->Read(now).netExact;
        if (net > 0) apw_ = net / *pieces;
      }
      break;
    case 'P':
      if (value.empty()) line_.Send(now + options_.replyDelay, Printout(now));
      break;
    case 'Z':
      if (value.empty()) scale_->Zero(now);
      break;
    default:
      break;
  }
}

std::string PartsCounter::Printout(double now) {
  const Reading r = scale_->Read(now);
  const int d = scale_->decimals();
  const char* units = r.kg ? "kg" : "lb";
  char apw[32];
  std::snprintf(apw, sizeof apw, "%.*f", d + 2, apw_);
  // A net of 10.34 at 0.25 a piece is 41.36, printed as 41; with no piece weight the count is 0
  // instead of a division by zero.
  const long count = apw_ > 0 ? std::lround(r.netExact / apw_) : 0;
  return std::string(1, kStx) + PrintoutLine("GROSS", DecimalText(r.gross, d), units) +
         PrintoutLine("TARE", DecimalText(r.tare, d), units) +
         PrintoutLine("NET", DecimalText(r.net, d), units) + PrintoutLine("APW", apw, units) +
         PrintoutLine("COUNT", std::to_string(count), "pcs");
}

double PartsCounter::NextTransmit(double now) {
  // Bytes already overdue are reported as due now, never in the past.
  return line_.Idle() ? kNever : std::max(now, line_.Next());
}

}  // namespace sd::sim
