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
  // load changes the weight alone. A field of the version the last record
  // had keeps the text it had; only the others are written anew. A record of the
  // version last written differs at most in its time: the text of the
  // fields after it is taken as it stands.
  const std::vector<Field>& fields = record.fields();
  const bool same =
      !fields.empty() && record.version() == version_ && last_.size() == fields.size();
  if (last_.size() != fields.size()) last_.assign(fields.size(), {});
  if (json) pending_ += '{';
  if (!fields.empty()) {
    Render(last_[0], record, 0, json);
    pending_ += last_[0].key;
    pending_ += last_[0].value;
  }
  if (same) {
    if (tailAt_ == std::string::npos) {
      pending_ += tail_;
    } else {
      // From the last record's line, still waiting for the flush; with room
      // made first, the bytes copied stay where they are.
      pending_.reserve(pending_.size() + tailSize_);
      pending_.append(pending_.data() + tailAt_, tailSize_);
    }
    return;
  }
  // The tail is written where the line goes, and kept from there.
  tailAt_ = pending_.size();
  for (std::size_t i = 1; i < fields.size(); ++i) {
    Render(last_[i], record, i, json);
    pending_ += ',';
    pending_ += last_[i].key;
    pending_ += last_[i].value;
  }
  if (json) pending_ += '}';
  pending_ += '\n';
  tailSize_ = pending_.size() - tailAt_;
  version_ = record.version();
}

void TextSink::Render(Piece& piece, const Record& record, std::size_t index, bool json) {
  // A field of the version this piece is of has the text the piece holds.
  if (piece.version != 0 && piece.version == record.FieldVersion(index)) return;
  const Field& field = record.fields()[index];
  if (piece.version == 0 || piece.name != field.name) {
    piece.name = field.name;
    piece.key = json ? Record::JsonKey(field.name) : std::string();
  }
  if (json) {
    piece.value.clear();
    Record::AppendJsonValue(piece.value, field.value);
  } else {
    piece.value = Record::CsvCellOf(field.value);
  }
  piece.version = record.FieldVersion(index);
}

void TextSink::Flush() {
  if (pending_.empty()) return;
  if (tailAt_ != std::string::npos) {
    tail_.assign(pending_, tailAt_, tailSize_);
    tailAt_ = std::string::npos;
  }
  const int error = output_(pending_);
  pending_.clear();
  if (error == EPIPE) throw SinkClosed{};
  if (error != 0) throw SinkClosed{std::string("standard output: ") + std::strerror(error)};
}

}  // namespace sd::read
