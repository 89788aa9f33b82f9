/*
 * Checks the parsers that turn the text of sysfs attributes and link targets into names, numbers,
 * display strings and paths. Each test runs a table of raw inputs against one function. Malformed
 * numbers must give nullopt rather than a partial value, and unsuitable console names are dropped
 * without losing their neighbours.
 */
#include "platform/codecs/sysfs_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd {
namespace {

using Names = std::vector<std::string>;

// A name containing a slash or a control byte is skipped, as are "." and "..", so the last case
// keeps ttyS0 alone.
TEST(SysfsText, ConsoleNamesAreTheBlankSeparatedTtyNamesThatAreSafeInAPath) {
  const std::pair<std::string, Names> cases[] = {
      {"tty0 ttyS0\n", {"tty0", "ttyS0"}},
      {"ttyAMA0", {"ttyAMA0"}},
      {"  ttyS1\t\tttyUSB0  \n\n", {"ttyS1", "ttyUSB0"}},
      {"", {}},
      {"../etc ttyS0 .. . tty/1 t\x1by", {"ttyS0"}},
  };
  for (const auto& [active, names] : cases) EXPECT_EQ(ConsoleNames(active), names) << active;
}

// Blanks around the number are accepted, but a sign, a trailing letter or a value too large for
// int gives nullopt.
TEST(SysfsText, UartTypeIsADecimalNumberAndNothingElse) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"4\n", 4},
      {"0\n", 0},
      {" 16 ", 16},
      {"", std::nullopt},
      {"4x", std::nullopt},
      {"-1", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(UartType(text), type) << text;
}

// 99999999 would fit in an unsigned, yet it is refused: the accepted range is narrower than the
// type.
TEST(SysfsText, ADeviceNumberIsMajorColonMinorAndNothingElse) {
  using Number = std::optional<std::pair<unsigned, unsigned>>;
  const std::pair<std::string, Number> cases[] = {
      {"4:64\n", std::make_pair(4u, 64u)},
      {"136:3", std::make_pair(136u, 3u)},
      {"4:", std::nullopt},
      {":64", std::nullopt},
      {"4 64", std::nullopt},
      {"4:64x", std::nullopt},
      {"", std::nullopt},
      {"99999999:1", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(DeviceNumber(text), number) << text;
}

// Each byte outside printable ASCII becomes one question mark, so the two bytes of a UTF-8 letter
// give two. The cut falls at 64 characters unless a limit is passed.
TEST(SysfsText, AnAttributeIsShownAsItsFirstLineInPrintableAsciiCut) {
  const std::pair<std::string, std::string> cases[] = {
      {"FT232R USB UART\n", "FT232R USB UART"},
      {"  A123  \n", "A123"},
      {"two\nlines", "two"},
      {"\x1b]0;owned\x07 \xc3\xa9", "?]0;owned? ??"},
      {std::string(100, 'x'), std::string(64, 'x')},
      {"", ""},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(SysfsText(raw), shown) << raw;
  EXPECT_EQ(SysfsText("0403\n", 4), "0403");
}

// Works on the text alone, so the paths need not exist. From /dev/serial/by-id, two ".." steps
// leave /dev; surplus ones stop at the root, and an empty target gives the folder itself.
TEST(SysfsText, ALinkTargetResolvesLexicallyFromItsFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"../../ttyUSB0", "/dev/ttyUSB0"}, {"/dev/ttyACM0", "/dev/ttyACM0"},
      {"./../../../../../../x", "/x"},   {"..//..//./ttyS0/", "/dev/ttyS0"},
      {"", "/dev/serial/by-id"},
  };
  for (const auto& [target, resolved] : cases) {
    EXPECT_EQ(LinkTarget("/dev/serial/by-id", target), resolved) << target;
  }
}

}  // namespace
}  // namespace sd
