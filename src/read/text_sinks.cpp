#include "read/text_sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sd::read {

std::string TextSink::Text(const Record& record) const {
  return format_ == Format::kJson ? record.JsonText() : record.CsvRow();
}

void TextSink::Put(const Record& record) {
  if (format_ == Format::kCsv && !headerWritten_) {
    pending_ += record.CsvHeader();
    pending_ += '\n';
    headerWritten_ = true;
  }
  // Every record starts with its time. A reading like the last but for its
  // time (a scale at rest sends the same frame again and again) takes the
  // text of the last one's other fields as it was.
  // The frames of one pass share their time, and the head as well.
  const std::vector<Field>& fields = record.fields();
  if (fields.empty() || fields.front().value != lastTime_ || lastHead_.empty()) {
    lastHead_ = format_ == Format::kJson ? record.JsonHead() : record.First(1).CsvRow();
    lastTime_ = fields.empty() ? Value() : fields.front().value;
  }
  const bool same = !fields.empty() && fields.size() == lastFields_.size() &&
                    std::equal(fields.begin() + 1, fields.end(), lastFields_.begin() + 1);
  if (!same) {
    const std::string text = Text(record);
    lastTail_ = text.substr(std::min(lastHead_.size(), text.size()));
    lastFields_ = fields;
  }
  pending_ += lastHead_;
  pending_ += lastTail_;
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
