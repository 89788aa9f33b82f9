// Any bytes as what an instrument sends, made into the read command's
// records: a continuous frame, a 3160's status answer, a printout line, and
// the weight texts as numbers. No crash; every record is one line of valid
// JSON holding printable ASCII only, and every number it holds reads as JSON;
// the CSV row is one line too unless a cell is quoted. A frame read into the
// reading of another (as the read command does for each new frame) is the
// record that frame makes alone, and the sink writes each record's own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "read/readings.h"
#include "read/text_sinks.h"

namespace {

void Check(const sd::read::Record& record) {
  const std::string json = record.JsonText();
  for (char c : json) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) std::abort();
  }
  if (!nlohmann::json::accept(json)) std::abort();
  if (!nlohmann::json::parse(json).is_object()) std::abort();
  const std::string row = record.CsvRow();
  if (row.find('\n') != std::string::npos && row.find('"') == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const sd::read::RecordHead head{"2026-03-14T09:26:53.589793+01:00", "continuous", "p"};
  if (const auto reading = sd::read::ContinuousReading(head, bytes)) Check(reading->record);
  Check(sd::read::HostReading(head, '2', {bytes, bytes, bytes, bytes}).record);
  Check(sd::read::PrintoutRecord(head, {bytes, bytes}));
  // The first half as the last frame, the second as the next one.
  const std::string first = bytes.substr(0, size / 2);
  const std::string second = bytes.substr(size / 2);
  auto reading = sd::read::ContinuousReading(head, first);
  const auto alone = sd::read::ContinuousReading({"T2", "continuous", "p"}, second);
  if (reading) {
    std::string written;
    sd::read::TextSink sink(
        [&written](std::string_view text) {
          written += text;
          return 0;
        },
        sd::read::Format::kJson);
    std::string expected = reading->record.JsonText() + "\n";
    sink.Put(reading->record);
    if (sd::read::RereadContinuous(*reading, "T2", second) != alone.has_value()) std::abort();
    if (alone) {
      if (reading->record.JsonText() != alone->record.JsonText()) std::abort();
      expected += alone->record.JsonText() + "\n";
      sink.Put(reading->record);
    }
    sink.Flush();
    if (written != expected) std::abort();
  }
  if (const auto number = sd::read::NumberText(bytes)) {
    if (!nlohmann::json::accept(number->text)) std::abort();
  }
  return 0;
}
