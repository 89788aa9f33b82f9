#include "read/text_sinks.h"

#include <cerrno>
#include <cstring>

namespace sd::read {

void TextSink::Put(const Record& record) {
  const bool json = format_ == Format::kJson;
  if (!json && !headerWritten_) {
    pending_ += record.CsvHeader();
    pending_ += '\n';
    headerWritten_ = true;
  }
  // Readings come one like the other: a scale at rest sends the same frame
  // again and again, the frames of one pass share their time, a settling
  // load changes the weight alone. A field as the last record had it keeps
  // the text it had; only the others are written anew.
  const std::vector<Field>& fields = record.fields();
  if (last_.size() != fields.size()) last_.assign(fields.size(), {});
  if (json) pending_ += '{';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Piece& piece = last_[i];
    const Field& field = fields[i];
    if (!piece.known || piece.field.name != field.name) {
      piece.key = json ? Record::JsonKey(field.name) : std::string();
      piece.known = false;
    }
    if (!piece.known || piece.field.value != field.value) {
      piece.value = json ? Record::JsonValue(field.value) : Record::CsvCellOf(field.value);
      piece.field = field;
      piece.known = true;
    }
    if (i > 0) pending_ += ',';
    pending_ += piece.key;
    pending_ += piece.value;
  }
  if (json) pending_ += '}';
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
