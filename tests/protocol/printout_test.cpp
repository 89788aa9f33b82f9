#include "protocol/printout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sd {
namespace {

TEST(PrintoutReader, LinesAfterTheStart) {
  using State = PrintoutReader::State;
  struct Case {
    const char* name;
    std::string bytes;
    State state;
    std::vector<std::string> lines;
    std::string partial;
  };
  const Case cases[] = {
      {"nothing yet", "", State::kAwaitingStart, {}, ""},
      {"CR LF line ends",
       "\x02GROSS 12.5 lb\r\nTARE 0.0 lb\r\n",
       State::kInLine,
       {"GROSS 12.5 lb", "TARE 0.0 lb"},
       ""},
      {"CR alone", "\x02one\rtwo\r", State::kInLine, {"one", "two"}, ""},
      // Only the LF right after a line's CR belongs to its line end.
      {"LF within a line", "\x02one\r\n\ntwo\r", State::kInLine, {"one", "\ntwo"}, ""},
      {"NUL dropped", std::string("\x02o\0ne\r", 6), State::kInLine, {"one"}, ""},
      // LF CR: the CR after an LF does not end the line.
      {"LF CR line end", "\x02one\n\rtwo\r", State::kInLine, {"one\n\rtwo"}, ""},
      {"line not over", "\x02one\r\ntw", State::kInLine, {"one"}, "tw"},
      {"no STX", "one\r\n", State::kNoStart, {}, ""},
  };
  for (const Case& c : cases) {
    PrintoutReader reader;
    reader.Take(c.bytes);
    EXPECT_EQ(reader.state(), c.state) << c.name;
    EXPECT_EQ(reader.TakeLines(), c.lines) << c.name;
    EXPECT_EQ(reader.Partial(), c.partial) << c.name;
  }
}

}  // namespace
}  // namespace sd
