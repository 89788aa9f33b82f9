/*
 * Compares whole requests byte by byte with what must go on the line, then tests the two steps
 * that read an answer: checking that it echoes the command's letters, and cutting the value off
 * its right end. Each test walks its own table and opens no port.
 */
#include "protocol/host_message.h"

#include <gtest/gtest.h>

#include <string>

namespace sd {
namespace {

TEST(HostMessage, RequestsAsTheyGoOnTheLine) {
  struct Case {
    std::string request;
    std::string bytes;
  };
  // The literals are split after \x02 because a hex escape takes in every hex digit that follows:
  // "\x022UB" would begin with the one byte 0x22.
  const Case cases[] = {
      {HostRequest("2", kReadDisplayedWeight),
       "\x02"
       "2UB\r"},
      {HostRequest("9", kReadWeights[0]),
       "\x02"
       "9UC\r"},
      {HostRequest("2", kReadWeights[2]),
       "\x02"
       "2UE\r"},
      {HostRequest("3", kReadStatus),
       "\x02"
       "3UI\r"},
      {ReadSetpointRequest(1), "UL"},
      {ReadSetpointRequest(4), "UO"},
      {DownloadSetpointRequest(2, "0002500"), "DM0002500"},
      {DownloadChainTareRequest("00002500"), "DD00002500"},
      {HostControlRequest(HostControl::kAutoTare), "DK\x50\x7E"},
      {HostControlRequest(HostControl::kClearAccumulators), "DK\x40\x7F"},
      {HostControlRequest(HostControl::kZero), "DK\x60\x7E"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.request, c.bytes);
}

TEST(HostMessage, TheCommandAResponseEchoes) {
  struct Case {
    const char* response;
    const char* letters;
    bool echoes;
  };
  const Case cases[] = {
      {"\x02"
       "2UI@@",
       "UI", true},
      {"\x02"
       "2UB  12.50",
       "UI", false},
      {"\x02"
       "2U",
       "UI", false},  // too short to hold them
      {"", "UB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResponseEchoes(c.response, c.letters), c.echoes) << c.response << " " << c.letters;
  }
}

TEST(HostMessage, AFieldIsTheLastCharactersOfTheResponse) {
  struct Case {
    const char* response;
    std::size_t length;
    const char* field;
  };
  // The first response has 12 characters and its field 8, so the leading four (STX, address and
  // two letters) drop off and the padding spaces stay.
  const Case cases[] = {
      {"\x02"
       "2UC  123.45",
       kWeightFieldLength, "  123.45"},
      {"\x02"
       "2UL0002500",
       kSetpointFieldLength, "0002500"},
      {"12.5", kWeightFieldLength, "12.5"},  // shorter than the field: whole
      {"", kWeightFieldLength, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResponseField(c.response, c.length), c.field) << c.response;
}

}  // namespace
}  // namespace sd
