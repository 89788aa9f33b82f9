/*
 * Parses the channel's open string into OpenOptions, from left to right. ParseOpenString checks
 * the port prefix, splits the rest at the commas, takes the first four fields as line settings and
 * hands each later one to ParseOption. The first field that does not fit refuses the whole string,
 * so a caller never gets half-filled options.
 */
#include "port/open_spec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace sd {

namespace {

constexpr std::array<int, 12> kBaudRates = {75,   110,  150,  300,   600,   1200,
                                            2400, 4800, 9600, 19200, 38400, 57600};
constexpr int kHighestBaud = 115200;
constexpr int kMaxTimeoutMs = 65535;

// Empty fields are kept: a trailing comma gives an empty last field, which ParseOption then
// refuses. The views point into the caller's text.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return fields;
}

std::optional<int> Number(std::string_view digits, int highest) {
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // std::from_chars stops at the first character it cannot use, so 96x is refused by the test of
  // the end; it also takes a minus sign, hence the test for a negative value.
  if (ec != std::errc{} || end != digits.data() + digits.size() || value < 0 || value > highest) {
    return std::nullopt;
  }
  return value;
}

bool ParseOption(std::string_view field, OpenOptions& options) {
  if (field == "LF") {
    options.insertLf = true;
    return true;
  }
  if (field.size() < 2) return false;
  const std::string_view key = field.substr(0, 2);
  int* target = nullptr;
  if (key == "CS") target = &options.ctsTimeoutMs;
  if (key == "DS") target = &options.dsrTimeoutMs;
  if (key == "CD") target = &options.cdTimeoutMs;
  if (target == nullptr) return false;
  // A key without a number sets 0 rather than keeping an earlier value, so CS500,CS ends with CTS
  // not examined.
  if (field.size() == 2) {
    *target = 0;
    return true;
  }
  const std::optional<int> ms = Number(field.substr(2), kMaxTimeoutMs);
  if (!ms) return false;
  *target = *ms;
  return true;
}

}  // namespace

std::optional<OpenOptions> ParseOpenString(std::string_view text) {
  OpenOptions options;
  if (text.size() < 5 || text.substr(0, 3) != "COM" || text[4] != ':') return std::nullopt;
  if (text[3] != '1' && text[3] != '2') return std::nullopt;
  options.comPort = text[3] - '0';

  const std::vector<std::string_view> fields = SplitFields(text.substr(5));
  if (fields.size() < 4) return std::nullopt;

  const std::optional<int> baud = Number(fields[0], kHighestBaud);
  if (!baud || (std::find(kBaudRates.begin(), kBaudRates.end(), *baud) == kBaudRates.end() &&
                *baud != kHighestBaud)) {
    return std::nullopt;
  }
  options.line.baud = *baud;

  // The length is tested first, since an empty field has no character to look at.
  if (fields[1].size() != 1 ||
      std::string_view("EON").find(fields[1][0]) == std::string_view::npos) {
    return std::nullopt;
  }
  options.line.parity = fields[1][0];

  if (fields[2] != "7" && fields[2] != "8") return std::nullopt;
  options.line.dataBits = fields[2][0] - '0';
  if (options.line.dataBits == 8 && options.line.parity != 'N') return std::nullopt;

  if (fields[3] != "1" && fields[3] != "2") return std::nullopt;
  options.line.stopBits = fields[3][0] - '0';

  for (size_t i = 4; i < fields.size(); ++i) {
    if (!ParseOption(fields[i], options)) return std::nullopt;
  }
  return options;
}

}  // namespace sd
