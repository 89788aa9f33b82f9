// DeviceFault: a failure of the serial channel, carrying the code the error
// trap shows a message for (24, 25, 57, 64, 68, 69) and the operating
// system's reason for the traffic log. Where it is known, it also names the
// device ("COM1 (/dev/ttyUSB0)") and the system's error number, and for a
// device the user may not open what to do about it, for the summary at the
// program's end.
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
  DeviceFault(int code, std::string reason, std::string device = {}, int systemError = 0,
              std::string advice = {})
      : code_(code),
        reason_(std::move(reason)),
        device_(std::move(device)),
        systemError_(systemError),
        advice_(std::move(advice)) {}
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }
  // Empty when the fault names no device of its own.
  const std::string& device() const { return device_; }
  // The errno behind the fault; 0 when none.
  int systemError() const { return systemError_; }
  // What the user can do about it ("only root may open it"); empty when
  // nothing is known.
  const std::string& advice() const { return advice_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  int code_;
  std::string reason_;
  std::string device_;
  int systemError_;
  std::string advice_;
};

}  // namespace sd
