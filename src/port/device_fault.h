// DeviceFault: a failure of the serial channel, carrying the code the error
// trap shows a message for (24, 25, 57, 64, 68, 69) and the operating
// system's reason for the traffic log.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace sd {

enum FaultCode : int {
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kDeviceIoError = 57,
  kBadOpenString = 64,
  kDeviceUnavailable = 68,
  kBufferOverflow = 69,
};

class DeviceFault : public std::exception {
 public:
  DeviceFault(int code, std::string reason) : code_(code), reason_(std::move(reason)) {}
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  int code_;
  std::string reason_;
};

}  // namespace sd
