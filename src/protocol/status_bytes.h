// The 3160's two status bytes, decoded with no screen in them. Each is the
// code of a fixed character of the response to the status request: the 5th
// is status byte A (kind of weight, sign, range, motion, units, zero), the
// 6th status byte B (the four setpoints). Each condition is one bit, told by
// a word when set and another when clear, the two of equal length; the host
// demo's description is three sentences of those words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sd {

struct StatusCondition {
  std::string_view name;  // a short identifier, such as "motion" or "setpoint_1"
  int byte;               // 0: status byte A, 1: status byte B
  int bit;
  std::string_view set;    // the description's word while the bit is set
  std::string_view clear;  // and while it is clear
};

inline constexpr std::array<StatusCondition, 10> kStatusConditions = {{
    {"net", 0, 0, " NET ", "GROSS"},
    {"minus", 0, 1, " MINUS  ", "POSITIVE"},
    {"over_range", 0, 2, "OVER RANGE", " IN RANGE "},
    {"motion", 0, 3, " MOTION  ", "NO MOTION"},
    {"kg", 0, 4, "kg", "lb"},
    {"zero_captured", 0, 5, "  HAS  ", "HAS NOT"},
    {"setpoint_1", 1, 0, "ON ", "OFF"},
    {"setpoint_2", 1, 1, "ON ", "OFF"},
    {"setpoint_3", 1, 2, "ON ", "OFF"},
    {"setpoint_4", 1, 3, "ON ", "OFF"},
}};

struct StatusBytes {
  std::uint8_t a = 0;
  std::uint8_t b = 0;

  bool Has(const StatusCondition& condition) const;
  // The condition's word as the description shows it.
  std::string_view Word(const StatusCondition& condition) const;
  // The condition named `name` (one of kStatusConditions).
  bool Has(std::string_view name) const;
  std::string_view Word(std::string_view name) const;
};

// The status bytes of `response`; nullopt when it has fewer than six characters.
std::optional<StatusBytes> DecodeStatusBytes(std::string_view response);

// The description's three sentences: motion, sign and kind of weight; units,
// range and zero; the four setpoints. Their lengths do not depend on the bytes.
std::array<std::string, 3> StatusSentences(const StatusBytes& status);

}  // namespace sd
