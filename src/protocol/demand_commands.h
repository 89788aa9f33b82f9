// The demand commands of the indicator and of the 3197 parts counter. The
// indicator's are one byte with no line end, whatever the line-end setting;
// the 3197's end with CR alone, and three of them carry a number.
#pragma once

#include <string>
#include <string_view>

namespace sd {

inline constexpr std::string_view kIndicatorClearTare = "C";
inline constexpr std::string_view kIndicatorAutoTare = "T";
inline constexpr std::string_view kIndicatorPrint = "P";
inline constexpr std::string_view kIndicatorZero = "Z";

inline constexpr std::string_view kPartsCounterEnd = "\r";
// `letter` and its number (if any), ended as the 3197 takes them.
inline std::string PartsCounterCommand(std::string_view letter, std::string_view number = {}) {
  return std::string(letter) + std::string(number) + std::string(kPartsCounterEnd);
}
inline constexpr std::string_view kPartsClearToHome = "C";
inline constexpr std::string_view kPartsAutoTare = "T";
inline constexpr std::string_view kPartsManualTare = "T";     // with the tare weight
inline constexpr std::string_view kPartsAverageWeight = "A";  // with the piece weight
inline constexpr std::string_view kPartsSampleSize = "S";     // with the sample size
inline constexpr std::string_view kPartsPrint = "P";
inline constexpr std::string_view kPartsZero = "Z";

}  // namespace sd
