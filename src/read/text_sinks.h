// The sinks of standard output: JSON Lines (one object a line) and CSV (a
// header row with the field names before the first record, then one row per
// record). Both keep what Put gives until Flush writes it in one go, so that
// a burst of frames costs one write, and each line is whole.
#pragma once

#include <cstdint>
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
  bool TakesRuns() const override { return true; }
  // The last line again, copied as it stands while it waits for the flush.
  void PutAgain(const Record& record, long long times) override;
  // Throws SinkClosed when the output fails: quietly for a reader that has
  // gone (EPIPE).
  void Flush() override;

 private:
  TextOutput output_;
  Format format_;
  bool headerWritten_ = false;
  std::string pending_;
  // The fields of the last record, each with its text and the version of
  // the field that text is of.
  struct Piece {
    std::uint64_t version = 0;  // none yet
    std::string name;
    std::string key;       // `"name":` (JSON)
    std::string text;      // what the field writes: the separator, the key and the value
    std::size_t at = 0;    // where `text` lies in the last record's tail
    bool renewed = false;  // written anew for the record being put
  };
  std::vector<Piece> last_;
  // The text of the last record after its first field, to the line end, and
  // the version of the record it is of. Until the flush it lies in pending_,
  // at tailAt_ (npos: in tail_).
  std::string tail_;
  std::size_t tailAt_ = std::string::npos;
  std::size_t tailSize_ = 0;
  std::uint64_t version_ = 0;
  // Where the last record's whole line starts in pending_ (npos: flushed).
  std::size_t lineAt_ = std::string::npos;

  // Writes the field's text anew unless the piece holds it already: true
  // when it did.
  static bool Render(Piece& piece, const Record& record, std::size_t index, bool json);
};

}  // namespace sd::read
