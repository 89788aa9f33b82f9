/*
 * Checks the command line parser: the options it fills in, the one-line error it gives for a bad
 * line, and the way back through OptionArguments. Parsed is the path for lines that must succeed;
 * the bad lines call ParseOptions directly to get at the error text. Start settings are compared
 * as PortSettings, the same type the setup of the port uses.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd {
namespace {

// Parses a line that must be good. A failure is reported with the parser's message but does not
// stop the test, so the options are returned as far as they were filled in.
Options Parsed(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  EXPECT_TRUE(ParseOptions(args, o, error)) << error;
  return o;
}

TEST(Options, PathsAndFlags) {
  const Options o = Parsed({"--com1", "/dev/ttyUSB0", "--com2=/dev/ttyUSB1", "--simulate", "--log",
                            "traffic.log", "--list-ports"});
  EXPECT_EQ(o.com1, "/dev/ttyUSB0");
  EXPECT_EQ(o.com2, "/dev/ttyUSB1");
  EXPECT_TRUE(o.com2Given);
  EXPECT_TRUE(o.simulate);
  EXPECT_TRUE(o.listPorts);
  EXPECT_EQ(o.logPath, "traffic.log");
}

TEST(Options, DefaultsAreThePcsTwoPortsAndTheInstrumentsDefaults) {
  const Options o = Parsed({});
  EXPECT_EQ(o.com1, "/dev/ttyS0");
  EXPECT_EQ(o.com2, "/dev/ttyS1");
  EXPECT_FALSE(o.com2Given);
  EXPECT_FALSE(o.simulate);
  EXPECT_TRUE(o.logPath.empty());
  EXPECT_EQ(o.start, PortSettings());
  // Only what differs from the defaults is printed back, so untouched options give no arguments.
  EXPECT_TRUE(OptionArguments(o).empty());
}

TEST(Options, ShortFormsPrefixesAndTheEndOfOptions) {
  EXPECT_TRUE(Parsed({"-h"}).help);
  EXPECT_TRUE(Parsed({"-V"}).version);
  // Short flags may share one dash.
  EXPECT_TRUE(Parsed({"-hV"}).version);
  EXPECT_TRUE(Parsed({"--sim"}).simulate);  // an unambiguous prefix
  EXPECT_TRUE(Parsed({"--vers"}).version);
  EXPECT_EQ(Parsed({"--addr", "7"}).start.hostAddress, "7");
  // An option that needs a value takes the next argument even when it looks like an option itself,
  // so --simulate is not switched on here.
  EXPECT_EQ(Parsed({"--com1", "--simulate"}).com1, "--simulate");  // a value is a value
  EXPECT_EQ(Parsed({"--simulate", "--"}), Parsed({"--simulate"}));
}

// Covers the settings that --line, --address and --crlf change and the defaults they leave alone.
// The parity is stored in upper case whatever was typed, and a second --line replaces the first:
// 1200,N,8,2 then 2400,E,7,1 gives 2400,E,7,1.
TEST(Options, StartSettingsFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* baud;
    const char* parity;
    const char* dataBits;
    const char* stopBits;
    const char* address;
    // -1 ends a line with CR alone, +1 with CR and LF.
    int lineEnd;
    // Both labels are eight characters wide, the shorter one padded with blanks.
    const char* label;
  };
  const Case cases[] = {
      {{"--line", "19200,N,8,1"}, "19200", "N", "8", "1", "2", -1, "<CR>    "},
      {{"--line=115200,o,7,2"}, "115200", "O", "7", "2", "2", -1, "<CR>    "},
      {{"--line", "300,E,7,1", "--address", "9", "--crlf"},
       "300",
       "E",
       "7",
       "1",
       "9",
       +1,
       "<CR><LF>"},
      {{"--line", "1200,N,8,2", "--line", "2400,E,7,1"},
       "2400",
       "E",
       "7",
       "1",
       "2",
       -1,
       "<CR>    "},
      {{"--address=3"}, "9600", "E", "7", "1", "3", -1, "<CR>    "},
  };
  for (const Case& c : cases) {
    const PortSettings s = Parsed(c.args).start;
    // None of these options selects the port, so it stays COM1.
    EXPECT_EQ(s.comPort, "COM1:") << c.args[0];
    EXPECT_EQ(s.baudRate, c.baud) << c.args[0];
    EXPECT_EQ(s.parity, c.parity) << c.args[0];
    EXPECT_EQ(s.dataBits, c.dataBits) << c.args[0];
    EXPECT_EQ(s.stopBits, c.stopBits) << c.args[0];
    EXPECT_EQ(s.hostAddress, c.address) << c.args[0];
    EXPECT_EQ(s.LineEndMode, c.lineEnd) << c.args[0];
    EXPECT_EQ(s.LineEndLabel, c.label) << c.args[0];
  }
}

TEST(Options, BadCommandLinesGetOneLineNamingTheFault) {
  struct Case {
    std::vector<std::string> args;
    // A part of the message, not the whole of it, so the wording around it may change.
    const char* says;
  };
  // Lines the parser must refuse. A speed has to match the list as text, so 09600 fails although
  // it equals 9600 as a number. Control characters from the command line come back as question
  // marks: the newline and the escape after 9600 become two of them.
  const Case cases[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"-x"}, "unknown option: -x"},
      {{"--com1"}, "--com1 needs a value"},
      {{"--com2="}, "--com2 needs a value"},
      {{"--log", ""}, "--log needs a value"},
      {{"--com"}, "ambiguous option: --com (--com1, --com2)"},
      {{"--simulate=yes"}, "--simulate takes no value"},
      {{"--help=x"}, "--help takes no value"},
      {{"simulate"}, "unexpected argument: simulate"},
      {{"--simulate", "--", "extra"}, "unexpected argument: extra"},
      {{"--line", "19200,E,8,1"}, "8 data bits go with parity N only"},
      {{"--line", "9600,O,8,1"}, "8 data bits go with parity N only"},
      {{"--line", "14400,N,8,1"}, "the speed is one of 300,"},
      {{"--line", "150,N,8,1"}, "the speed is one of 300,"},
      {{"--line", "230400,N,8,1"}, "the speed is one of 300,"},
      {{"--line", "09600,N,8,1"}, "the speed is one of 300,"},
      {{"--line", "9600,X,7,1"}, "the parity is N, E or O"},
      {{"--line", "9600,E,6,1"}, "the data bits are 7 or 8"},
      {{"--line", "9600,E,7,3"}, "the stop bits are 1 or 2"},
      {{"--line", "9600,E,7"}, "give SPEED,PARITY,BITS,STOP"},
      {{"--line", "9600,E,7,1,CS"}, "give SPEED,PARITY,BITS,STOP"},
      {{"--address", "1"}, "the host port address is 2 to 9"},
      {{"--address", "10"}, "the host port address is 2 to 9"},
      {{"--line", "9600\n\x1b[2J"}, "--line 9600??[2J: give SPEED"},  // one line, no escape
      {{"--\x1b]0;x\x07"}, "unknown option: --?]0;x? "},
      {{"-\x01"}, "unknown option: -? "},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The error is meant for a single line, so not even a newline typed in an argument may get
    // into it.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Options are compared by value, not by spelling: "n" may come back as "N" and -hV as other forms,
// as long as parsing them again gives equal options.
TEST(Options, WhatParsesPrintsBackAsOptionsThatParseTheSame) {
  const std::vector<std::string> lines[] = {
      {"--com1", "/dev/ttyUSB0", "--com2", "tcp://[::1]:2000", "--line", "57600,n,8,2", "--address",
       "4", "--crlf", "--log", "t.log", "--list-ports", "-hV"},
      {"--simulate", "--line", "9600,E,7,1"},
  };
  for (const auto& args : lines) {
    const Options first = Parsed(args);
    EXPECT_EQ(Parsed(OptionArguments(first)), first) << args[0];
  }
}

}  // namespace
}  // namespace sd
