// Who the program is to the broker: a client id of its own for each
// machine and port, so that instruments on many machines publish side by
// side; and the password, which comes only from a file or the environment,
// never from the command line, and is never shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sd::mqtt {

// The environment variable that may hold the broker's password.
inline constexpr const char* kPasswordVariable = "SCALEDEMO_MQTT_PASSWORD";

// "scaledemo-HOST-PORT" from this machine's host name and the instrument's
// port ("/dev/ttyUSB0" gives "ttyUSB0"), in the letters every broker takes.
std::string DeriveClientId(std::string_view hostName, std::string_view portName);

// The password: the first line of `file` when one is named, else the value
// of the environment variable `fromEnvironment` (nullptr when unset), else
// an empty one. Nothing, with `error` naming the file and the system's
// reason, when the file cannot be read; the error never holds the password.
std::optional<std::string> ReadPassword(const std::string& file, const char* fromEnvironment,
                                        std::string& error);

}  // namespace sd::mqtt
