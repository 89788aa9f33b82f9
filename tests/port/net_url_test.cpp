/*
 * Checks how the text of a network port address becomes a NetUrl of transport, host and port, or
 * is refused with an exact message. The accepting and refusing tables go through ParseNetUrl, and
 * IsNetUrl is asked alongside whether a text is a network port at all. ParseHostPort is tested
 * apart because it has no scheme and takes a flag that decides on port 0.
 */
#include "port/net_url.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

TEST(ParseNetUrl, TakesHostNamesIpv4AndBracketedIpv6) {
  struct Case {
    const char* text;
    NetUrl url;
  };
  // The parts come back normalised: the brackets of an IPv6 host are dropped, and a port loses its
  // leading zeros, so "0007" gives "7". 65535 is the highest port taken.
  const Case cases[] = {
      {"tcp://192.168.1.50:4001", {NetTransport::kRaw, "192.168.1.50", "4001"}},
      {"rfc2217://serial-box.plant.local:2217",
       {NetTransport::kRfc2217, "serial-box.plant.local", "2217"}},
      {"tcp://[::1]:2000", {NetTransport::kRaw, "::1", "2000"}},
      {"rfc2217://[fe80::1:2]:65535", {NetTransport::kRfc2217, "fe80::1:2", "65535"}},
      {"tcp://localhost:0007", {NetTransport::kRaw, "localhost", "7"}},
      // A scheme is case-insensitive; the host name keeps its letters.
      {"TCP://Scale-Box:4001", {NetTransport::kRaw, "Scale-Box", "4001"}},
      {"RFC2217://10.0.0.7:2217", {NetTransport::kRfc2217, "10.0.0.7", "2217"}},
      {"Rfc2217://[::1]:2217", {NetTransport::kRfc2217, "::1", "2217"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<NetUrl> got = ParseNetUrl(c.text, error);
    // Stops here on a refusal, since dereferencing an empty optional below would be undefined; the
    // parser's own reason goes into the failure message.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << error;
    EXPECT_EQ(*got, c.url) << c.text;
    EXPECT_TRUE(IsNetUrl(c.text));
  }
}

TEST(ParseNetUrl, RefusesWhatNamesNoHostAndPortWithTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"tcp://", "the host is missing"},
      {"tcp://:2000", "the host is missing"},
      {"tcp://host", "the port number is missing (HOST:PORT)"},
      {"tcp://host:", "the port number is missing (HOST:PORT)"},
      {"tcp://host:0", "not a port number: 0"},
      {"tcp://host:65536", "not a port number: 65536"},
      {"tcp://host:20x", "not a port number: 20x"},
      {"tcp://host:2000/x", "not a port number: 2000/x"},
      {"tcp://::1:2000", "an IPv6 address goes in brackets: [ADDRESS]:PORT"},
      {"tcp://[::1:2000", "an IPv6 address needs its closing ']'"},
      {"tcp://[::g]:2000", "not an IPv6 address: [::g]"},
      {"rfc2217://host name:2000", "not a host name or address: host name"},
      {"rfc2217://-x;rm:1", "not a host name or address: -x;rm"},
      {"udp://host:2000", "not a network port (tcp://HOST:PORT or rfc2217://HOST:PORT)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseNetUrl(c.text, error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_FALSE(IsNetUrl("/dev/ttyUSB0"));
  EXPECT_FALSE(IsNetUrl("tcp:/host:1"));
  EXPECT_FALSE(IsNetUrl("tcpx://host:1"));
}

TEST(ParseHostPort, TakesPortZeroOnlyWhenAnyPortWillDo) {
  std::string error;
  // The same text is parsed twice and only the flag differs. With it the port stays "0" and the
  // transport is kRaw.
  EXPECT_EQ(ParseHostPort("127.0.0.1:0", true, error),
            (NetUrl{NetTransport::kRaw, "127.0.0.1", "0"}));
  EXPECT_FALSE(ParseHostPort("127.0.0.1:0", false, error).has_value());
}

}  // namespace
}  // namespace sd
