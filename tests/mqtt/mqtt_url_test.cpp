// The broker's URL as a user types it: the schemes and their ports, hosts
// of every kind, and what is refused with the reason the user reads.
#include "mqtt/mqtt_url.h"

#include <gtest/gtest.h>

namespace sd::mqtt {
namespace {

TEST(MqttUrl, ReadsTheBrokerAndTheTopic) {
  struct Case {
    const char* text;
    MqttUrl url;
    const char* name;
  };
  const Case cases[] = {
      {"mqtt://broker/plant/scale1", {false, "broker", 1883, "plant/scale1"}, "broker:1883"},
      {"mqtts://broker.plant.local/w",
       {true, "broker.plant.local", 8883, "w"},
       "broker.plant.local:8883"},
      {"MQTT://10.0.0.5:1884/line/1/", {false, "10.0.0.5", 1884, "line/1/"}, "10.0.0.5:1884"},
      {"Mqtts://[::1]:8884/a b", {true, "::1", 8884, "a b"}, "[::1]:8884"},
      {"mqtt://[fe80::1]/x", {false, "fe80::1", 1883, "x"}, "[fe80::1]:1883"},
      {"mqtt://h:65535//lead", {false, "h", 65535, "/lead"}, "h:65535"},
      {"mqtt://h/Waage/Gewicht\xC3\xA4", {false, "h", 1883, "Waage/Gewicht\xC3\xA4"}, "h:1883"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<MqttUrl> url = ParseMqttUrl(c.text, error);
    ASSERT_TRUE(url) << c.text << ": " << error;
    EXPECT_EQ(*url, c.url) << c.text;
    EXPECT_EQ(BrokerName(*url), c.name) << c.text;
  }
}

TEST(MqttUrl, RefusesWhatIsNotABrokerAndATopic) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"tcp://broker:1883/t", "not a broker's URL"},
      {"broker/t", "not a broker's URL"},
      {"mqtt:/broker/t", "not a broker's URL"},
      {"mqtt://broker", "the topic is missing"},
      {"mqtt://broker/", "the topic is missing"},
      {"mqtt://broker:1883", "the topic is missing"},
      {"mqtt:///t", "the broker's host is missing"},
      {"mqtt://:1883/t", "the broker's host is missing"},
      {"mqtt://broker:/t", "not a port number"},
      {"mqtt://broker:0/t", "not a port number"},
      {"mqtt://broker:65536/t", "not a port number"},
      {"mqtt://broker:12x/t", "not a port number"},
      {"mqtt://broker:99999999999999999999/t", "not a port number"},
      {"mqtt://bro%6Ber/t", "not a host name or address"},
      {"mqtt://::1/t", "an IPv6 address goes in brackets"},
      {"mqtt://[::1/t", "an IPv6 address needs its closing ']'"},
      {"mqtt://[::g]/t", "not an IPv6 address"},
      {"mqtt://[::1]x/t", "not a host name or address"},
      {"mqtt://user:secret@broker/t", "no user name or password in the URL"},
      {"mqtt://broker/plant/+/weight", "no wildcards (+ #)"},
      {"mqtt://broker/plant/#", "no wildcards (+ #)"},
      {"mqtt://broker/a\tb", "control character"},
      {"mqtt://broker/a\xFF", "not UTF-8"},
      {"mqtt://broker/a\xC3", "not UTF-8"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseMqttUrl(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace sd::mqtt
