#include "protocol/host_message.h"

namespace sd {

namespace {

char SetpointLetter(int n) {
  return static_cast<char>(75 + n);
}

struct ControlBytes {
  char first;
  char second;
};

// By HostControl. The first byte always carries bit 6; the command is the one
// further bit set in it, or, for the accumulators, a second byte of 127
// instead of 126.
constexpr std::array<ControlBytes, kHostControlCount> kControlBytes = {{
    {64 + 16, 126},  // autotare
    {64 + 8, 126},   // clear tare
    {64, 127},       // clear accumulators
    {64 + 1, 126},   // print
    {64 + 4, 126},   // kilograms
    {64 + 2, 126},   // pounds
    {64 + 32, 126},  // zero
}};

}  // namespace

std::string HostRequest(std::string_view address, std::string_view body) {
  std::string request(1, kHostStart);
  request += address;
  request += body;
  request += kHostEnd;
  return request;
}

std::string ReadSetpointRequest(int n) {
  return std::string{'U', SetpointLetter(n)};
}

std::string DownloadSetpointRequest(int n, std::string_view digits) {
  return std::string{'D', SetpointLetter(n)} + std::string(digits);
}

std::string DownloadChainTareRequest(std::string_view digits) {
  return "DD" + std::string(digits);
}

std::string HostControlRequest(HostControl command) {
  const ControlBytes& bytes = kControlBytes[static_cast<std::size_t>(command)];
  return std::string{'D', 'K', bytes.first, bytes.second};
}

bool ResponseEchoes(std::string_view response, std::string_view letters) {
  constexpr std::size_t kEchoedCommand = 2;  // characters 3 and 4, counted from 1
  return response.size() >= kEchoedCommand + letters.size() &&
         response.compare(kEchoedCommand, letters.size(), letters) == 0;
}

std::string ResponseField(std::string_view response, std::size_t count) {
  return std::string(response.size() > count ? response.substr(response.size() - count) : response);
}

}  // namespace sd
