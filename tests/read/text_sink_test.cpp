#include "read/text_sinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "read/readings.h"

namespace sd::read {
namespace {

// Readings at rest, in motion and back, some sharing their time, each made
// anew or read into the last one's record as the read command does: each line
// the sink writes is the record's own text, however much of the last one it
// reuses.
TEST(TextSink, EveryLineIsItsRecordsOwnText) {
  const std::vector<std::pair<std::string, std::string>> readings = {
      {"T1", "4! 001234000050"}, {"T2", "4! 001234000050"},      {"T2", "4( 001240000050"},
      {"T2", "4! 001234000050"}, {"T3", "4! 001234000050"},      {"T3", "42 ------000050"},
      {"T3", "4! 001234000060"}, {"T4", "4  00\x1b[2J\\000000"}, {"T4", "4! 001234000050"},
  };
  for (Format format : {Format::kJson, Format::kCsv}) {
    for (bool inPlace : {false, true}) {
      std::string written;
      int writes = 0;
      TextSink sink(
          [&](std::string_view bytes) {
            written += bytes;
            ++writes;
            return 0;
          },
          format);
      std::string expected;
      std::optional<Reading> last;
      for (const auto& [time, line] : readings) {
        const Record record = ContinuousReading({time, "continuous", "p"}, line)->record;
        if (expected.empty() && format == Format::kCsv) expected = record.CsvHeader() + "\n";
        expected += (format == Format::kJson ? record.JsonText() : record.CsvRow()) + "\n";
        if (inPlace && last) {
          ASSERT_TRUE(RereadContinuous(*last, time, line));
        } else {
          last = ContinuousReading({time, "continuous", "p"}, line);
        }
        sink.Put(last->record);
      }
      EXPECT_EQ(writes, 0);  // kept until the flush
      sink.Flush();
      EXPECT_EQ(writes, 1);
      EXPECT_EQ(written, expected) << (inPlace ? "read in place" : "made anew");
    }
  }
}

TEST(TextSink, ReaderGoneEndsQuietlyOtherFailuresSayWhy) {
  for (int error : {EPIPE, ENOSPC}) {
    TextSink sink([error](std::string_view) { return error; }, Format::kJson);
    sink.Put(PrintoutRecord({"T", "indicator", "p"}, {"line"}));
    try {
      sink.Flush();
      ADD_FAILURE() << "no SinkClosed";
    } catch (const SinkClosed& closed) {
      EXPECT_EQ(closed.reason, error == EPIPE ? "" : "standard output: No space left on device");
    }
  }
}

}  // namespace
}  // namespace sd::read
