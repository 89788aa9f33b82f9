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
  lineAt_ = pending_.size();
  const std::vector<Field>& fields = record.fields();
  if (fields.empty()) {
    pending_ += json ? "{}\n" : "\n";
    return;
  }
  const bool same = record.version() == version_ && last_.size() == fields.size();
  if (last_.size() != fields.size()) last_.assign(fields.size(), {});
  if (json) pending_ += '{';
  Render(last_[0], record, 0, json);
  pending_ += last_[0].text;
  // With room made first, the bytes copied from the last record's line,
  // when it still waits for the flush, stay where they are.
  if (same) {
    pending_.reserve(pending_.size() + tailSize_);
    pending_.append(tailAt_ == std::string::npos ? tail_.data() : pending_.data() + tailAt_,
                    tailSize_);
    return;
  }
  // Another version: the fields that changed are written anew, the runs of
  // those that did not are copied from the last record's tail; the new tail
  // is written where the line goes, and kept from there.
  const std::size_t count = fields.size();
  std::size_t size = json ? 2 : 1;
  for (std::size_t i = 1; i < count; ++i) {
    last_[i].renewed = Render(last_[i], record, i, json);
    size += last_[i].text.size();
  }
  pending_.reserve(pending_.size() + size);
  const char* old = tailAt_ == std::string::npos ? tail_.data() : pending_.data() + tailAt_;
  const std::size_t at = pending_.size();
  std::size_t offset = 0;  // where the piece goes in the new tail
  std::size_t runFrom = 0;
  std::size_t runSize = 0;
  for (std::size_t i = 1; i < count; ++i) {
    Piece& piece = last_[i];
    const std::size_t was = piece.at;
    piece.at = offset;
    offset += piece.text.size();
    if (!piece.renewed) {
      if (runSize == 0) runFrom = was;
      runSize += piece.text.size();
      continue;
    }
    pending_.append(old + runFrom, runSize);
    runSize = 0;
    pending_ += piece.text;
  }
  pending_.append(old + runFrom, runSize);
  if (json) pending_ += '}';
  pending_ += '\n';
  tailAt_ = at;
  tailSize_ = pending_.size() - at;
  version_ = record.version();
}

void TextSink::PutAgain(const Record& record, long long times) {
  if (lineAt_ == std::string::npos) {
    RecordSink::PutAgain(record, times);
    return;
  }
  // With room made first, the line copied stays where it is.
  const std::size_t size = pending_.size() - lineAt_;
  pending_.reserve(pending_.size() + size * static_cast<std::size_t>(times));
  for (long long i = 0; i < times; ++i) pending_.append(pending_.data() + lineAt_, size);
}

bool TextSink::Render(Piece& piece, const Record& record, std::size_t index, bool json) {
  // A field of the version this piece is of has the text the piece holds.
  if (piece.version != 0 && piece.version == record.FieldVersion(index)) return false;
  const Field& field = record.fields()[index];
  if (piece.version == 0 || piece.name != field.name) {
    piece.name = field.name;
    piece.key = json ? Record::JsonKey(field.name) : std::string();
  }
  piece.text.assign(index == 0 ? "" : ",");
  piece.text += piece.key;
  if (json) {
    Record::AppendJsonValue(piece.text, field.value);
  } else {
    piece.text += Record::CsvCellOf(field.value);
  }
  piece.version = record.FieldVersion(index);
  return true;
}

void TextSink::Flush() {
  if (pending_.empty()) return;
  if (tailAt_ != std::string::npos) {
    tail_.assign(pending_, tailAt_, tailSize_);
    tailAt_ = std::string::npos;
  }
  const int error = output_(pending_);
  pending_.clear();
  lineAt_ = std::string::npos;
  if (error == EPIPE) throw SinkClosed{};
  if (error != 0) throw SinkClosed{std::string("standard output: ") + std::strerror(error)};
}

}  // namespace sd::read
