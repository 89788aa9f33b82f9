/*
 * Turns a broker URL into host, port, TLS flag and topic, or into an error message. ParseMqttUrl
 * picks the scheme, splits the rest at its first slash into authority and topic, and checks the
 * parts in turn; the first failed check ends the parse, so no partly filled result is returned.
 * BrokerName rebuilds the host and port part for messages.
 */
#include "mqtt/mqtt_url.h"

#include <array>
#include <cctype>

#include "port/net_url.h"

namespace sd::mqtt {

namespace {

struct Scheme {
  std::string_view prefix;
  bool tls;
  int port;
};
constexpr std::array<Scheme, 2> kSchemes = {{
    {"mqtt://", false, 1883},
    {"mqtts://", true, 8883},
}};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// A topic a record may be published to: UTF-8 as the protocol demands, no
// control characters, none of the subscription wildcards, at most 65535 bytes.
bool TopicProblem(std::string_view topic, std::string& error) {
  if (topic.empty()) {
    error = "the topic is missing (mqtt://HOST[:PORT]/TOPIC)";
    return true;
  }
  if (topic.size() > 65535) {
    error = "the topic is longer than 65535 bytes";
    return true;
  }
  for (std::size_t i = 0; i < topic.size();) {
    const auto c = static_cast<unsigned char>(topic[i]);
    if (c == '+' || c == '#') {
      error = "a topic to publish to has no wildcards (+ #): " + std::string(topic);
      return true;
    }
    if (c < 0x20 || c == 0x7F) {
      error = "the topic holds a control character";
      return true;
    }
    // The lead byte gives the sequence length: 0xC3 masks to 0xC0, so two bytes. A stray
    // continuation byte such as 0x80 falls through to 4, but the lead byte test below rejects it.
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    bool valid = c < 0x80 || (c >= 0xC2 && c <= 0xF4);
    // Must come before the loop, which would otherwise read past the end of a sequence that is cut
    // off.
    if (i + length > topic.size()) valid = false;
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(topic[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {
      error = "the topic is not UTF-8";
      return true;
    }
    i += length;
  }
  return false;
}

}  // namespace

std::optional<MqttUrl> ParseMqttUrl(std::string_view text, std::string& error) {
  const Scheme* scheme = nullptr;
  for (const Scheme& candidate : kSchemes) {
    if (StartsWithNoCase(text, candidate.prefix)) scheme = &candidate;
  }
  if (scheme == nullptr) {
    error = "not a broker's URL (mqtt://HOST[:PORT]/TOPIC or mqtts://HOST[:PORT]/TOPIC): " +
            std::string(text);
    return std::nullopt;
  }
  MqttUrl url;
  url.tls = scheme->tls;
  url.port = scheme->port;
  std::string_view rest = text.substr(scheme->prefix.size());
  // Later slashes belong to the topic: "h:1/a/b" gives "h:1" and "a/b". Without a slash the topic
  // is empty, which TopicProblem reports.
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view topic =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  if (authority.find('@') != std::string_view::npos) {
    error = "no user name or password in the URL: give --mqtt-user and --mqtt-password-file";
    return std::nullopt;
  }
  std::string_view host;
  if (!TakeHost(authority, host, error)) return std::nullopt;
  if (host.empty()) {
    error = "the broker's host is missing";
    return std::nullopt;
  }
  if (!authority.empty()) {
    if (authority.front() != ':') {
      error = "not a host name or address: " + std::string(text);
      return std::nullopt;
    }
    authority.remove_prefix(1);
    long port = 0;
    for (char c : authority) {
      // Testing the range before each multiplication keeps `port` at 655359 or less, so a long run
      // of digits can't overflow it.
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');
    }
    // "HOST:" with nothing after the colon is refused here and does not fall back to the scheme's
    // port.
    if (authority.empty() || port < 1 || port > 65535) {
      error = "not a port number: " + std::string(authority);
      return std::nullopt;
    }
    url.port = static_cast<int>(port);
  }
  if (TopicProblem(topic, error)) return std::nullopt;
  url.host = host;
  url.topic = topic;
  return url;
}

std::string BrokerName(const MqttUrl& url) {
  // The host is held without brackets, so a colon in it means IPv6: "::1" and 1883 give
  // "[::1]:1883".
  const bool ipv6 = url.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

}  // namespace sd::mqtt
