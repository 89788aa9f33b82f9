// The client id each instrument's publisher gets, and where the password
// comes from.
#include "mqtt/mqtt_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sd::mqtt {
namespace {

TEST(MqttIdentity, TheClientIdNamesTheMachineAndThePort) {
  struct Case {
    const char* host;
    const char* port;
    const char* id;
  };
  const Case cases[] = {
      {"weigh1", "/dev/ttyUSB0", "scaledemo-weigh1-ttyUSB0"},
      {"weigh1.plant.local", "/dev/serial/by-id/usb-FTDI_A1-if00",
       "scaledemo-weigh1-plant-local-usb-FTDI-A1-if00"},
      {"weigh1", "tcp://10.0.0.5:4001", "scaledemo-weigh1-tcp-10-0-0-5-4001"},
      {"weigh1", "rfc2217://[::1]:2217", "scaledemo-weigh1-rfc2217-1-2217"},
      {"", "COM1", "scaledemo-host-COM1"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveClientId(c.host, c.port), c.id) << c.port;
  EXPECT_NE(DeriveClientId("weigh1", "/dev/ttyUSB0"), DeriveClientId("weigh1", "/dev/ttyUSB1"));
  EXPECT_NE(DeriveClientId("weigh1", "/dev/ttyUSB0"), DeriveClientId("weigh2", "/dev/ttyUSB0"));
}

TEST(MqttIdentity, ThePasswordComesFromTheFileElseTheEnvironment) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("mqtt-password-" + std::to_string(::getpid()));
  struct Case {
    const char* contents;  // nullptr: no file named
    const char* environment;
    const char* password;
  };
  const Case cases[] = {
      {"s3cret\n", "other", "s3cret"},
      {"s3cret\r\nsecond line\n", nullptr, "s3cret"},
      {"with spaces ", nullptr, "with spaces "},
      {nullptr, "from-env", "from-env"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    if (c.contents) std::ofstream(file) << c.contents;
    std::string error;
    const std::optional<std::string> password =
        ReadPassword(c.contents ? file.string() : "", c.environment, error);
    ASSERT_TRUE(password) << error;
    EXPECT_EQ(*password, c.password);
  }
  std::filesystem::remove(file);
  std::string error;
  EXPECT_FALSE(ReadPassword(file.string(), "from-env", error));
  EXPECT_EQ(error,
            "cannot read the password file " + file.string() + ": No such file or directory");
}

}  // namespace
}  // namespace sd::mqtt
