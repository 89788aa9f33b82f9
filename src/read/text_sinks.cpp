#include "read/text_sinks.h"

#include <cerrno>
#include <cstring>

namespace sd::read {

void TextSink::Put(const Record& record) {
  if (format_ == Format::kJson) {
    pending_ += record.JsonText();
  } else {
    if (!headerWritten_) {
      pending_ += record.CsvHeader();
      pending_ += '\n';
      headerWritten_ = true;
    }
    pending_ += record.CsvRow();
  }
  pending_ += '\n';
}

void TextSink::Flush() {
  if (pending_.empty()) return;
  const int error = output_(pending_);
  pending_.clear();
  if (error == EPIPE) throw SinkClosed{};
  if (error != 0) throw SinkClosed{std::string("standard output: ") + std::strerror(error)};
}

}  // namespace sd::read
