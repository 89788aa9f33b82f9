/*
 * Picks two characters out of a status response and turns their bits into words. The numeric work
 * is done with a StatusCondition from the shared table; the overloads taking a name look the entry
 * up first, and StatusSentences builds its text through them.
 */
#include "protocol/status_bytes.h"

#include <stdexcept>

namespace sd {

namespace {

constexpr std::size_t kStatusA = 4;  // the 5th character, counted from 0
constexpr std::size_t kStatusB = 5;

// Throws for a name not in the table, so a misspelt one in StatusSentences fails at run time.
const StatusCondition& Named(std::string_view name) {
  for (const StatusCondition& condition : kStatusConditions) {
    if (condition.name == name) return condition;
  }
  throw std::invalid_argument("no status condition " + std::string(name));
}

}  // namespace

bool StatusBytes::Has(const StatusCondition& condition) const {
  const std::uint8_t byte = condition.byte == 0 ? a : b;
  // The shift binds before the mask: for a byte of 0x48 and bit 3, 72 >> 3 is 9, and 9 & 1 is 1.
  return (byte >> condition.bit & 1) != 0;
}

std::string_view StatusBytes::Word(const StatusCondition& condition) const {
  return Has(condition) ? condition.set : condition.clear;
}

bool StatusBytes::Has(std::string_view name) const {
  return Has(Named(name));
}

std::string_view StatusBytes::Word(std::string_view name) const {
  return Word(Named(name));
}

std::optional<StatusBytes> DecodeStatusBytes(std::string_view response) {
  if (response.size() <= kStatusB) return std::nullopt;
  return StatusBytes{static_cast<std::uint8_t>(response[kStatusA]),
                     static_cast<std::uint8_t>(response[kStatusB])};
}

std::array<std::string, 3> StatusSentences(const StatusBytes& s) {
  const auto word = [&s](std::string_view name) { return std::string(s.Word(name)); };
  return {
      "[" + word("motion") + "] condition, displaying [" + word("minus") + "], [" + word("net") +
          "] weight.",
      "[" + word("kg") + "] weight units, [" + word("over_range") + "] and zero [" +
          word("zero_captured") + "] been captured.",
      "Setpoints  One: [" + word("setpoint_1") + "]  Two: [" + word("setpoint_2") + "]  Three: [" +
          word("setpoint_3") + "]  Four: [" + word("setpoint_4") + "]",
  };
}

}  // namespace sd
