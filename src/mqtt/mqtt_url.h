// MqttUrl: where the readings go, "mqtt://HOST[:PORT]/TOPIC" or, over TLS,
// "mqtts://HOST[:PORT]/TOPIC" (ports 1883 and 8883 unless given). HOST is a
// name, an IPv4 address or an IPv6 address in brackets. The topic is one a
// record can be published to: no wildcards, no empty name. A user name or
// password in the URL is refused: they would stand on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sd::mqtt {

struct MqttUrl {
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 address
  int port = 1883;
  std::string topic;
  bool operator==(const MqttUrl&) const = default;
};

// The parts of `text`; nothing, with `error` saying why, when it is not a
// broker's URL with a topic.
std::optional<MqttUrl> ParseMqttUrl(std::string_view text, std::string& error);

// "HOST:PORT" as messages name the broker (an IPv6 address in brackets).
std::string BrokerName(const MqttUrl& url);

}  // namespace sd::mqtt
