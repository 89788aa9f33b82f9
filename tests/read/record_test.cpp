#include "read/record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace sd::read {
namespace {

std::string LibraryText(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A text as JSON, quotes and escapes included: the bytes the library writes,
// for every kind of byte a text can hold.
TEST(RecordJson, TextsAsTheLibraryWritesThem) {
  std::string everyAscii;
  for (int c = 0; c < 0x80; ++c) everyAscii += static_cast<char>(c);
  const std::string texts[] = {
      "",
      " 0012.34",
      "\\x024! 001234000050\\x0D",
      "\"quoted\" and back\\slash\\",
      std::string("\x00\x01\x1f", 3),
      "\b\f\n\r\t\x7f",
      everyAscii,
      "caf\xc3\xa9 \xe2\x82\xac",  // UTF-8
      "\xff\xfe not UTF-8 \x80",
      "cut short \xe2\x82",
  };
  for (const std::string& text : texts) {
    std::string out = "{";
    Record::AppendJsonString(out, text);
    EXPECT_EQ(out, "{" + LibraryText(text)) << testing::PrintToString(text);
    EXPECT_EQ(Record::JsonValue(text), LibraryText(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace sd::read
