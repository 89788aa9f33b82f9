// Drives an instrument model in virtual time the way the bench does: jump to
// NextTransmit, take the bytes, record each with the time it went out.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace sd::sim::test {

struct Out {
  double at;
  char byte;
};

inline constexpr double kChar9600 = 10.0 / 9600;

// Everything the instrument sends after `from` up to `until`. A reported
// time that gives no byte would stall the bench, so it fails the test.
inline std::vector<Out> Drive(Instrument& instrument, double from, double until) {
  std::vector<Out> out;
  double t = from;
  for (;;) {
    const double next = instrument.NextTransmit(t);
    if (next > until) break;
    EXPECT_GE(next, t);
    const std::string bytes = instrument.Transmit(next);
    EXPECT_FALSE(bytes.empty()) << "NextTransmit " << next << " gave no byte";
    if (bytes.empty()) break;
    for (char c : bytes) out.push_back({next, c});
    t = next;
  }
  return out;
}

inline std::string Bytes(const std::vector<Out>& out) {
  std::string s;
  for (const Out& o : out) s += o.byte;
  return s;
}

// A parameterised case's name for the test list: its `name` with blanks as underscores.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string n = info.param.name;
    for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
  }
};

}  // namespace sd::sim::test
