/*
 * Checks the parsing of open strings such as "COM1:9600,E,7,1,CS,DS,CD" into OpenOptions. One
 * table gives strings with the options they must yield, the other gives strings that must yield
 * nothing.
 */
#include "port/open_spec.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

// Builds the expected options; the defaults stand for a string whose CS, DS and CD carry no number
// and which has no LF.
OpenOptions Options(int port, LineSettings line, int cts = 0, int dsr = 0, int cd = 0,
                    bool lf = false) {
  OpenOptions o;
  o.comPort = port;
  o.line = line;
  o.ctsTimeoutMs = cts;
  o.dsrTimeoutMs = dsr;
  o.cdTimeoutMs = cd;
  o.insertLf = lf;
  return o;
}

struct Accepted {
  const char* text;
  OpenOptions options;
};

TEST(ParseOpenString, AcceptsTheStringsTheSettingsBuild) {
  // A key without a number means a time-out of 0, the same as leaving the key out. So "CS500,CS"
  // ends at 0, because the later bare key replaces the 500, while "DS,DS40" ends at 40.
  const Accepted cases[] = {
      {"COM1:9600,E,7,1,CS,DS,CD", Options(1, {9600, 'E', 7, 1})},
      {"COM2:300,O,7,2,CS,DS,CD", Options(2, {300, 'O', 7, 2})},
      {"COM1:1200,N,8,1,CS,DS,CD", Options(1, {1200, 'N', 8, 1})},
      {"COM1:4800,N,7,1,CS,DS,CD,LF", Options(1, {4800, 'N', 7, 1}, 0, 0, 0, true)},
      {"COM1:2400,E,7,1,CS100,DS2000,CD65535", Options(1, {2400, 'E', 7, 1}, 100, 2000, 65535)},
      // A key may repeat: the last one wins.
      {"COM1:9600,E,7,1,CS,DS,CD,CS,DS,CD,LF", Options(1, {9600, 'E', 7, 1}, 0, 0, 0, true)},
      {"COM1:9600,E,7,1,CS500,CS", Options(1, {9600, 'E', 7, 1})},
      {"COM1:9600,E,7,1,DS,DS40", Options(1, {9600, 'E', 7, 1}, 0, 40)},
      {"COM1:9600,E,7,1", Options(1, {9600, 'E', 7, 1})},
  };
  for (const Accepted& c : cases) {
    const std::optional<OpenOptions> got = ParseOpenString(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.options) << c.text;
  }
}

TEST(ParseOpenString, RefusesWhatTheChannelCannotOpen) {
  // Most rows spoil one part of a string that would otherwise be accepted. CS65536 is one above
  // the largest time-out taken, and a trailing comma counts as an empty, unknown key.
  const char* cases[] = {
      "COM1:9600,E,8,1,CS,DS,CD",  // 8 data bits only with no parity
      "COM1:9600,O,8,2,CS,DS,CD",
      "COM3:9600,E,7,1,CS,DS,CD",
      "COM1;9600,E,7,1,CS,DS,CD",
      "LPT1:9600,E,7,1,CS,DS,CD",
      "COM1:",
      "COM1:9600,E,7",
      "COM1:9601,E,7,1,CS,DS,CD",
      "COM1:,E,7,1",
      "COM1:9600,X,7,1,CS,DS,CD",
      "COM1:9600,E,6,1,CS,DS,CD",
      "COM1:9600,E,7,3,CS,DS,CD",
      "COM1:9600,E,7,1,CS,DS,CD,",
      "COM1:9600,E,7,1,RS,DS,CD",
      "COM1:9600,E,7,1,CSx,DS,CD",
      "COM1:9600,E,7,1,CS-5",
      "COM1:9600,E,7,1,CS65536",
      "COM1:9600,E,7,1,LF1",
      "COM1:9600,,7,1,CS,DS,CD",
      "",
  };
  for (const char* c : cases) EXPECT_FALSE(ParseOpenString(c).has_value()) << c;
}

}  // namespace
}  // namespace sd
