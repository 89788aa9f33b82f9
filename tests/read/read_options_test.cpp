/*
 * Checks how ParseReadOptions turns argument lists into ReadOptions, and when ReadOptions says
 * that a run ends by itself. Accepted lists are compared as a whole struct with the defaults plus
 * the changes each case names. Refused lists are compared by the exact text of their one error
 * line.
 */
#include "read/read_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sd::read {
namespace {

struct Accepted {
  std::vector<std::string> args;
  std::function<void(ReadOptions&)> expect;  // what the defaults become
};

TEST(ReadOptions, Accepted) {
  const Accepted cases[] = {
      {{"/dev/ttyUSB0"}, [](ReadOptions& o) { o.port = "/dev/ttyUSB0"; }},
      // The PORT before, between or after the options.
      {{"--count", "1", "/dev/ttyUSB0", "--format", "csv"},
       [](ReadOptions& o) {
         o.port = "/dev/ttyUSB0";
         o.count = 1;
         o.format = Format::kCsv;
       }},
      {{"--simulate", "--instrument", "parts-counter"},
       [](ReadOptions& o) {
         o.simulate = true;
         o.instrument = InstrumentKind::kPartsCounter;
       }},
      {{"tcp://127.0.0.1:4001", "--instrument=host", "--address", "7", "--interval", "0",
        "--timeout", "0.25", "--seconds", "3600", "--stable"},
       [](ReadOptions& o) {
         o.port = "tcp://127.0.0.1:4001";
         o.instrument = InstrumentKind::kHost;
         o.settings.hostAddress = "7";
         // Zero is a valid interval, while the refused cases show that --timeout must be above 0.
         o.interval = 0;
         o.timeout = 0.25;
         o.seconds = 3600;
         o.stable = true;
       }},
      {{"p", "--line", "19200,n,8,1", "--crlf", "--log", "t.log", "--mqtt", "mqtt://h/t"},
       [](ReadOptions& o) {
         o.port = "p";
         o.settings.baudRate = "19200";
         // The argument has a small n; the setting holds the capital.
         o.settings.parity = "N";
         o.settings.dataBits = "8";
         o.settings.SetLineEndMode(+1);
         o.logPath = "t.log";
         o.mqttUrl = "mqtt://h/t";
       }},
      {{"p", "--mqtt", "mqtts://h/t", "--mqtt-id", "line-3", "--mqtt-user", "plant",
        "--mqtt-password-file", "pw", "--mqtt-ca", "ca.pem", "--mqtt-queue", "500"},
       [](ReadOptions& o) {
         o.port = "p";
         o.mqttUrl = "mqtts://h/t";
         o.mqttId = "line-3";
         o.mqttUser = "plant";
         o.mqttPasswordFile = "pw";
         o.mqttCa = "ca.pem";
         o.mqttQueue = 500;
       }},
      {{"-h"}, [](ReadOptions& o) { o.help = true; }},
  };
  for (const Accepted& c : cases) {
    ReadOptions parsed;
    std::string error;
    // The first argument labels a failure, so no list in this table may be empty. The empty list
    // is among the refused cases, whose loop does not call front().
    EXPECT_TRUE(ParseReadOptions(c.args, parsed, error)) << c.args.front() << ": " << error;
    // Starting from the defaults makes the comparison cover the whole struct, so an option that
    // also changed a field its case does not name would show up.
    ReadOptions expected;
    c.expect(expected);
    EXPECT_EQ(parsed, expected) << c.args.front();
  }
}

TEST(ReadOptions, RefusedWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Options may be shortened, so --s is refused as ambiguous, with the three names it fits. Limits
  // are tried at their edge: 1000001 is one above the largest queue. 1e3 is refused for its form,
  // though its value is above 0. In the --log case the control byte given to --format is shown as
  // a question mark, so it does not reach the terminal.
  const Case cases[] = {
      {{}, "give the PORT to read, or --simulate (try --help)"},
      {{"p", "--simulate"}, "give a PORT or --simulate, not both"},
      {{"p", "q"}, "unexpected argument: q (one PORT only; try --help)"},
      {{"p", "--count", "0"}, "--count 0: give a number of records, 1 or more"},
      {{"p", "--count", "-3"}, "--count -3: give a number of records, 1 or more"},
      {{"p", "--timeout", "0"}, "--timeout 0: give a number of seconds above 0, for example 2.5"},
      {{"p", "--seconds", "1e3"},
       "--seconds 1e3: give a number of seconds above 0, for example 2.5"},
      {{"p", "--interval", "nan"}, "--interval nan: give a number of seconds, for example 2.5"},
      {{"p", "--format", "xml"}, "--format xml: the format is json or csv"},
      {{"p", "--instrument", "scale"},
       "--instrument scale: the instrument is continuous, indicator, parts-counter or host"},
      {{"p", "--address", "1"}, "--address 1: the host port address is 2 to 9"},
      {{"p", "--line", "9600,E,8,1"}, "--line 9600,E,8,1: 8 data bits go with parity N only"},
      {{"p", "--instrument", "indicator", "--stable"},
       "--stable: a printout tells no motion; it goes with continuous and host"},
      {{"p", "--count"}, "--count needs a value"},
      {{"p", "--stable=yes"}, "--stable takes no value"},
      {{"p", "--s"}, "ambiguous option: --s (--simulate, --seconds, --stable)"},
      {{"p", "--colour"}, "unknown option: --colour (try --help)"},
      // What follows '=' is never repeated: it may be a password in the wrong place.
      {{"p", "--colour=hunter2"}, "unknown option: --colour (try --help)"},
      {{"p", "--s=hunter2"}, "ambiguous option: --s (--simulate, --seconds, --stable)"},
      {{"p", "--log", "a\x1b[2Jb", "--format", "\x07"}, "--format ?: the format is json or csv"},
      // A password typed where it does not belong is never repeated.
      {{"p", "--mqtt", "mqtt://h/t", "--mqtt-pass=hunter2"},
       "ambiguous option: --mqtt-pass (--mqtt-password-file, --mqtt-password)"},
      {{"p", "--mqtt", "mqtt://h/t", "--mqtt-password=hunter2"},
       "--mqtt-password: a password is never taken from the command line; give "
       "--mqtt-password-file FILE or set SCALEDEMO_MQTT_PASSWORD"},
      {{"p", "--mqtt", "mqtt://h/t", "--mqtt-queue", "1000001"},
       "--mqtt-queue 1000001: give a number of records, 1 to 1000000"},
      {{"p", "--mqtt-queue", "5"}, "--mqtt-queue goes with --mqtt URL"},
  };
  for (const Case& c : cases) {
    ReadOptions parsed;
    std::string error;
    EXPECT_FALSE(ParseReadOptions(c.args, parsed, error));
    // The full text is compared, so a change to a message in the parser needs the same change in
    // the table.
    EXPECT_EQ(error, c.error);
  }
}

TEST(ReadOptions, WhenTheRunEndsByItself) {
  ReadOptions o;
  EXPECT_FALSE(o.EndsByItself());
  // Host polling goes on until stopped, as continuous reading does, unless a count or a number of
  // seconds limits it.
  o.instrument = InstrumentKind::kHost;
  EXPECT_FALSE(o.EndsByItself());
  o.seconds = 1;
  EXPECT_TRUE(o.EndsByItself());
  // Back to the defaults: with the seconds left set, the result would be true whatever the count
  // did.
  o = {};
  o.count = 1;
  EXPECT_TRUE(o.EndsByItself());
  o = {};
  o.instrument = InstrumentKind::kIndicator;
  // True with neither count nor seconds: for an indicator one printout is the whole run, as the
  // printout tests of the read command show.
  EXPECT_TRUE(o.EndsByItself());
}

}  // namespace
}  // namespace sd::read
