// The 3160 host port's messages, with no channel in them: a request is STX,
// the host address digit, a body and CR (no checksum, no line feed); a
// response is one line whose fields are counted from its end. Any bytes at
// all are accepted as a response.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sd {

inline constexpr char kHostStart = '\x02';  // STX
inline constexpr char kHostEnd = '\r';
// The longest response line taken: bytes without a CR past this are no response.
inline constexpr std::size_t kHostResponseLimit = 64;

// The request bytes for `body` at host address `address` (one digit, 2 to 9).
std::string HostRequest(std::string_view address, std::string_view body);

// Request bodies: "U" asks for a value, "D" downloads one.
inline constexpr std::string_view kReadDisplayedWeight = "UB";
inline constexpr std::string_view kReadTare = "UD";
inline constexpr std::string_view kReadStatus = "UI";
// Gross, tare and net, asked for by the letters C, D and E.
inline constexpr std::array<std::string_view, 3> kReadWeights = {"UC", "UD", "UE"};
inline constexpr int kSetpointCount = 4;
// Setpoint n (1 to 4) is addressed by the letter with code 75 + n ("L" to "O").
std::string ReadSetpointRequest(int n);
std::string DownloadSetpointRequest(int n, std::string_view digits);
// The digits are added to the current tare.
std::string DownloadChainTareRequest(std::string_view digits);

// The commands of "DK", in the order of the host demo's control menu.
enum class HostControl {
  kAutoTare,
  kClearTare,
  kClearAccumulators,
  kPrint,
  kKilograms,
  kPounds,
  kZero
};
inline constexpr int kHostControlCount = 7;
std::string HostControlRequest(HostControl command);

// The characters a value takes at the end of a response: a weight (gross,
// tare, net, the displayed weight) 8, a setpoint 7.
inline constexpr std::size_t kWeightFieldLength = 8;
inline constexpr std::size_t kSetpointFieldLength = 7;

// Whether `response` echoes the command letters `letters` (such as "UB") in
// its characters 3 and 4, where the 3160 repeats the command it answers.
bool ResponseEchoes(std::string_view response, std::string_view letters);

// The last `count` characters of `response`, or all of it when it is shorter.
std::string ResponseField(std::string_view response, std::size_t count);

}  // namespace sd
