// The sinks of standard output: JSON Lines (one object a line) and CSV (a
// header row with the field names before the first record, then one row per
// record). Both keep what Put gives until Flush writes it in one go, so that
// a burst of frames costs one write, and each line is whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "read/record_sink.h"

namespace sd::read {

enum class Format { kJson, kCsv };

// Writes all of its bytes to the reader: 0, or the system's error number
// when that failed (EPIPE: the reader has gone).
using TextOutput = std::function<int(std::string_view bytes)>;

class TextSink : public RecordSink {
 public:
  TextSink(TextOutput output, Format format) : output_(std::move(output)), format_(format) {}
  void Put(const Record& record) override;
  // Throws SinkClosed when the output fails: quietly for a reader that has
  // gone (EPIPE).
  void Flush() override;

 private:
  // The text of `record` as this sink writes it, without the line end.
  std::string Text(const Record& record) const;

  TextOutput output_;
  Format format_;
  bool headerWritten_ = false;
  std::string pending_;
  // The last record's time and fields after it, and their texts.
  Value lastTime_;
  std::string lastHead_;
  std::vector<Field> lastFields_;
  std::string lastTail_;
};

}  // namespace sd::read
