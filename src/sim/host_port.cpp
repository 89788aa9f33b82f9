/*
 * Gathers bytes into requests, answers queries about weights, status and setpoints, and applies
 * downloads and controls to the scale. Receive keeps a partial request between calls, Request
 * checks the address and wraps the reply, and Answer does the work, an empty string meaning
 * silence. Replies wait in the paced line until Transmit takes them. The scale may be shared, so a
 * control sent here also changes what other models on it read.
 */
#include "sim/host_port.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "sim/weight_format.h"

namespace sd::sim {

namespace {
constexpr char kStx = 2;
// Ample for the longest request understood: address, "DD" and 8 digits make 11 characters.
constexpr size_t kLongestRequest = 24;
// The widths of the answer fields, the point and sign included.
constexpr size_t kWeightField = 8;
constexpr size_t kSetpointField = 7;

// The two bytes after "DK" and the action they select. A plain function pointer is enough because
// the lambdas capture nothing, which also lets the table be constexpr.
struct Control {
  unsigned char first, second;
  void (*act)(Scale&, double now);
};
constexpr Control kControls[] = {
    {0x50, 0x7E, [](Scale& s, double now) { s.AutoTare(now); }},
    {0x48, 0x7E, [](Scale& s, double) { s.ClearTare(); }},
    {0x40, 0x7F, [](Scale& s, double) { s.ClearAccumulators(); }},
    {0x41, 0x7E, [](Scale& s, double now) { s.Accumulate(now); }},
    {0x44, 0x7E, [](Scale& s, double) { s.SetKg(true); }},
    {0x42, 0x7E, [](Scale& s, double) { s.SetKg(false); }},
    {0x60, 0x7E, [](Scale& s, double now) { s.Zero(now); }},
};

// Exactly `width` digits -> their value; anything else -> -1.
long Digits(std::string_view text, size_t width) {
  // The width check also bounds the value: callers ask for 7 or 8 digits, at most 99999999, which
  // fits a 32-bit long.
  if (text.size() != width) return -1;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The largest count a field of `width` characters shows with `decimals`
// digits after the point.
long LargestShown(size_t width, int decimals) {
  // The point takes one character of the field: width 7 with 2 decimals leaves six digits, so
  // 999999, shown as 9999.99.
  long most = 1;
  for (size_t digits = decimals > 0 ? width - 1 : width; digits > 0; --digits) most *= 10;
  return most - 1;
}

// "L" to "O" -> setpoint 0 to 3; else -1.
int SetpointIndex(char letter) {
  return letter >= 'L' && letter <= 'O' ? letter - 'L' : -1;
}
}  // namespace

HostPort::HostPort(const HostPortOptions& options)
    : HostPort(std::make_shared<Scale>(options.scale), options) {}

HostPort::HostPort(std::shared_ptr<Scale> scale, const HostPortOptions& options)
    : options_(options), scale_(std::move(scale)) {}

void HostPort::Receive(double now, std::string_view bytes) {
  for (char c : bytes) {
    // An STX restarts collection even in the middle of a request, so a request that lost its CR
    // cannot spoil the next one.
    if (c == kStx) {
      inRequest_ = true;
      overlong_ = false;
      request_.clear();
    } else if (!inRequest_) {
      // between requests: a second CR, noise
    } else if (c == '\r') {
      // An overlong request is dropped whole at its CR; acting on its first 24 characters could
      // obey something that was never sent.
      if (!overlong_) Request(now, request_);
      inRequest_ = false;
    } else if (request_.size() < kLongestRequest) {
      request_ += c;
    } else {
      overlong_ = true;
    }
  }
}

void HostPort::Request(double now, std::string_view frame) {
  // Three characters are the address and two command letters. Answer relies on this: it reads
  // body[0] and body[1] and takes substr(2) without checking the length.
  if (frame.size() < 3 || frame[0] != static_cast<char>('0' + options_.address)) return;
  const std::string answer = Answer(now, frame.substr(1));
  if (answer.empty()) return;
  // The value was read when the CR arrived; the delay moves the sending, not the reading.
  line_.Send(now + options_.replyDelay,
             std::string(1, frame[0]) + " " + std::string(frame.substr(1, 2)) + answer + "\r");
}

// The value part of the answer to `body`; empty for no answer.
std::string HostPort::Answer(double now, std::string_view body) {
  const std::string_view data = body.substr(2);
  const int d = scale_->decimals();
  if (body[0] == 'U' && data.empty()) {
    const Reading r = scale_->Read(now);
    switch (body[1]) {
      case 'B':
        return RightAligned(DecimalText(r.displayed, d), kWeightField);
      case 'C':
        return RightAligned(DecimalText(r.gross, d), kWeightField);
      case 'D':
        return RightAligned(DecimalText(r.tare, d), kWeightField);
      case 'E':
        return RightAligned(DecimalText(r.net, d), kWeightField);
      case 'I': {
        const char a = static_cast<char>(0x40 | (r.netMode ? 1 : 0) | (r.negative ? 2 : 0) |
                                         (r.overCapacity ? 4 : 0) | (r.motion ? 8 : 0) |
                                         (r.kg ? 16 : 0) | (r.zeroCaptured ? 32 : 0));
        char b = 0x40;
        // Setpoint i sets bit i: setpoints 1 and 3 on give 0x40 | 1 | 4 = 0x45.
        for (int i = 0; i < 4; ++i) b = static_cast<char>(b | (r.setpointOn[i] ? 1 << i : 0));
        return std::string{a, b};
      }
      default:
        if (int n = SetpointIndex(body[1]); n >= 0) {
          return RightAligned(DecimalText(scale_->Setpoint(n), d), kSetpointField);
        }
        return "";
    }
  }
  if (body[0] != 'D') return "";
  if (body[1] == 'D') {
    // Digits gives -1 for a wrong length or a non-digit, so a malformed download leaves the scale
    // untouched, while zero still passes.
    if (long counts = Digits(data, 8); counts >= 0) scale_->AddTare(counts, true);
  } else if (int n = SetpointIndex(body[1]); n >= 0) {
    // Seven digits may exceed the field once the point is shown (99999.99):
    // the instrument keeps only what its field holds, and ignores the rest.
    if (long counts = Digits(data, 7); counts >= 0) {
      scale_->SetSetpoint(n, counts, true, LargestShown(kSetpointField, d));
    }
  } else if (body[1] == 'K' && data.size() == 2) {
    const auto first = static_cast<unsigned char>(data[0]);
    const auto second = static_cast<unsigned char>(data[1]);
    const auto* control =
        std::find_if(std::begin(kControls), std::end(kControls),
                     [&](const Control& c) { return c.first == first && c.second == second; });
    // An unknown pair of bytes matches no row and changes nothing.
    if (control != std::end(kControls)) control->act(*scale_, now);
  }
  return "";
}

double HostPort::NextTransmit(double now) {
  // Bytes may already be overdue, so the line's time is raised to `now` to keep the result from
  // lying in the past.
  return line_.Idle() ? kNever : std::max(now, line_.Next());
}

}  // namespace sd::sim
