#include "shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd {
namespace {

TEST(Options, PathsAndFlags) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--com1", "/dev/ttyUSB0", "--com2=/dev/ttyUSB1", "--simulate", "--log",
                            "traffic.log", "--list-ports"},
                           o, error))
      << error;
  EXPECT_EQ(o.com1, "/dev/ttyUSB0");
  EXPECT_EQ(o.com2, "/dev/ttyUSB1");
  EXPECT_TRUE(o.com2Given);
  EXPECT_TRUE(o.simulate);
  EXPECT_TRUE(o.listPorts);
  EXPECT_EQ(o.logPath, "traffic.log");
}

TEST(Options, DefaultsAreThePcsTwoPorts) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, o, error));
  EXPECT_EQ(o.com1, "/dev/ttyS0");
  EXPECT_EQ(o.com2, "/dev/ttyS1");
  EXPECT_FALSE(o.com2Given);
  EXPECT_FALSE(o.simulate);
  EXPECT_TRUE(o.logPath.empty());
}

TEST(Options, BadOptionsGetOneLine) {
  const std::vector<std::vector<std::string>> cases = {{"--bogus"},   {"--com1"}, {"--com2="},
                                                       {"--log", ""}, {"-x"},     {"simulate"}};
  for (const auto& args : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sd
